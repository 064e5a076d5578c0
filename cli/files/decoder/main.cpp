// solvane-decode: the process in which OpenImageIO reads the command's
// input files, so that a file that makes the library fault ends this
// process and not the command. Started by the command with its end of a
// socket at descriptor 3 and the command's process id as its argument;
// answers requests until the command closes the socket.
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "decoder/limits.h"
#include "decoder/sandbox.h"
#include "decoder/service.h"
#include "decoder_channel.h"
#include "openimageio_library.h"

namespace {

using cli::decoder::Channel;
using cli::decoder::Message;
using cli::decoder::Started;

// Loading takes a fifth of a second.
constexpr unsigned kLoadingSeconds = 60;

// The library, or why not: told to the command in the first message.
const cli::OpenImageIOFunctions* LoadLibrary(Channel& channel) {
  try {
    const sim::Result<const cli::OpenImageIOFunctions*> library = cli::OpenImageIO();
    if (library) {
      library->useOneThread();
      return *library;
    }
    channel.Send(Message().Put(Started::kFailed).PutText(library.Error()));
  } catch (const std::bad_alloc&) {
    channel.Send(Message().Put(Started::kOutOfMemory));
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  cli::decoder::DieWith(static_cast<pid_t>(std::atoll(argv[1])));
  cli::decoder::WriteNoCoreFiles();
  cli::decoder::EnterEmptyDirectory();
  // One arena: each further one reserves 64 MB of the address space the
  // limits count.
  mallopt(M_ARENA_MAX, 1);
  Channel channel(cli::decoder::kSocketDescriptor);
  // A library whose start-up deadlocks (a thread it cannot make for lack of
  // memory) ends the decoder by SIGALRM instead of keeping the command
  // waiting.
  alarm(kLoadingSeconds);
  const cli::OpenImageIOFunctions* library = LoadLibrary(channel);
  if (!library) return 1;
  alarm(0);
  cli::decoder::ForbidWritesAndPrograms();
  cli::decoder::Limits limits;
  if (!channel.Send(Message().Put(Started::kReady))) return 1;
  cli::decoder::Service service(channel, *library, limits);
  // Whatever the library throws ends the decoder: its state is unknown, and
  // the command starts a fresh one for the next file.
  while (service.ServeOne()) {
  }
  return 0;
}
