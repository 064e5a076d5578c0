#include "decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <new>
#include <thread>

#include "decoder_deadline.h"
#include "isolated_reading.h"
#include "own_library.h"

extern char** environ;

namespace cli {
namespace {

using decoder::Channel;
using decoder::Started;

// The decoder dies with the thread that started it (PR_SET_PDEATHSIG), and
// files are read on threads that end after each frame: it is started by
// one that lasts as long as the command, with every signal blocked as the
// command's threads have them.
void OnLastingThread(std::function<void()> task) {
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> tasks;
  };
  // Never destroyed: the thread waits on it until the process ends.
  static Queue* const queue = [] {
    auto* made = new Queue;
    std::thread([made] {
      for (;;) {
        std::unique_lock lock(made->mutex);
        made->wake.wait(lock, [made] { return !made->tasks.empty(); });
        std::packaged_task<void()> next = std::move(made->tasks.front());
        made->tasks.pop_front();
        lock.unlock();
        next();
      }
    }).detach();
    return made;
  }();
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  {
    const std::lock_guard lock(queue->mutex);
    queue->tasks.push_back(std::move(packaged));
  }
  queue->wake.notify_one();
  done.get();
}

constexpr int kSocketBufferBytes = 4 << 20;

// posix_spawn's failures: lack of memory is the command's own failure.
void ThrowIfOutOfMemory(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
}

// The decoder with its standard streams on /dev/null, the socket at its
// descriptor and no other, its signals at their defaults and in a process
// group of its own, so that the terminal's ^C reaches the command, which
// cleans up, and not the decoder.
int Spawn(const std::string& path, int socket, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions)) return error;
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  const std::string command = std::to_string(getpid());
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(command.c_str()),
                        nullptr};
  int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!error) error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!error)
    error = posix_spawn_file_actions_adddup2(&actions, socket, decoder::kSocketDescriptor);
  if (!error)
    error = posix_spawn_file_actions_addclosefrom_np(&actions, decoder::kSocketDescriptor + 1);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (!error) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (!error) {
    error = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  if (!error) {
    OnLastingThread(
        [&] { error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ); });
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Under an address-space limit of the command's (ulimit -v), a decoder
// that ends while it loads its libraries ran out of it.
bool UnderAMemoryLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The decoder's first word: ready (true), or why not.
sim::Result<bool> Ready(Channel& channel) {
  Started started{};
  if (!channel.Get(started)) {
    if (UnderAMemoryLimit()) throw std::bad_alloc();
    return sim::Failure{"the image decoder ended as it started"};
  }
  if (started == Started::kReady) return true;
  if (started == Started::kOutOfMemory) throw std::bad_alloc();
  std::string problem;
  if (started != Started::kFailed || !channel.GetText(problem)) {
    problem = "the image decoder answered what it cannot";
  }
  return sim::Failure{problem};
}

sim::Result<std::shared_ptr<DecoderProcess>> Start() {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    ThrowIfOutOfMemory(errno);
    return sim::Failure{std::string("the image decoder cannot be started: ") +
                        std::strerror(errno)};
  }
  // Room for a band of a 4K image in flight, so that the decoder sends it
  // in a few writes.
  for (const int end : sockets) {
    for (const int buffer : {SO_SNDBUF, SO_RCVBUF}) {
      const int bytes = kSocketBufferBytes;
      setsockopt(end, SOL_SOCKET, buffer, &bytes, sizeof bytes);
    }
  }
  const std::string path = OwnFile(SOLVANE_DECODER_FILE_NAME);
  pid_t pid = 0;
  const int error = Spawn(path, sockets[1], pid);
  close(sockets[1]);
  if (error) {
    close(sockets[0]);
    ThrowIfOutOfMemory(error);
    return sim::Failure{"the image decoder " + path +
                        " cannot be started: " + std::strerror(error)};
  }
  auto process = std::make_shared<DecoderProcess>(pid, sockets[0]);
  sim::Result<bool> ready = sim::Failure{};
  process->Exchange({}, [&](Channel& channel) {
    ready = Ready(channel);
    return static_cast<bool>(ready);
  });
  if (!ready) return sim::Failure{ready.Error()};
  return process;
}

}  // namespace

sim::Result<std::shared_ptr<DecoderProcess>> DecoderProcess::Running() {
  static std::mutex mutex;
  static std::shared_ptr<DecoderProcess> running;
  const std::lock_guard lock(mutex);
  if (!running || running->Ended()) {
    sim::Result<std::shared_ptr<DecoderProcess>> started = Start();
    if (!started) {
      running.reset();
      return started;
    }
    running = *started;
  }
  return running;
}

DecoderProcess::~DecoderProcess() {
  End();
  close(socket_);
}

bool DecoderProcess::Exchange(const decoder::Message& request,
                              const std::function<bool(decoder::Channel&)>& reply) {
  const std::lock_guard lock(mutex_);
  return !ended_ && InTime([&] { return channel_.Send(request) && reply(channel_); });
}

void DecoderProcess::Post(const decoder::Message& request) {
  const std::lock_guard lock(mutex_);
  if (!ended_) InTime([&] { return channel_.Send(request); });
}

bool DecoderProcess::InTime(const std::function<bool()>& step) {
  DecoderDeadline deadline(pid_);
  channel_.WaitWith(&deadline);
  bool done = false;
  try {
    done = step();
  } catch (...) {
    // A decoder out of memory ends itself.
    channel_.WaitWith(nullptr);
    End();
    throw;
  }
  channel_.WaitWith(nullptr);
  if (!done) End(deadline.Why());
  return done;
}

std::string DecoderProcess::Failure() const {
  const std::lock_guard lock(mutex_);
  return why_.empty() ? kDecoderFailed : "the decoder " + why_;
}

bool DecoderProcess::Ended() const {
  const std::lock_guard lock(mutex_);
  return ended_;
}

namespace {

// A decoder whose socket closed is on its way out: this long is waited for
// its end before it is killed.
constexpr int kEndingMilliseconds = 1000;

// Whether `pid` has ended within `milliseconds`.
bool EndsWithin(pid_t pid, int milliseconds) {
  // Through syscall: the C library's header declares it outside extern "C".
  const auto handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) return false;
  pollfd ended{handle, POLLIN, 0};
  int polled = 0;
  while ((polled = poll(&ended, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  close(handle);
  return polled > 0;
}

// What a decoder's own end says of the file, after "the decoder"; empty
// when the library failed on it (a crash, an abort, its memory limit).
std::string EndedBy(int status) {
  if (!WIFSIGNALED(status)) return {};
  const int signal = WTERMSIG(status);
  if (signal == SIGXCPU) return "went past its CPU time limit on it";
  if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP ||
      signal == SIGQUIT) {
    const char* name = sigabbrev_np(signal);
    return std::string("was killed from outside (SIG") + (name ? name : "?") + ")";
  }
  return {};
}

}  // namespace

// Killed whether or not it has died already, and reaped, so that nothing of
// it is left; why it ended is kept.
void DecoderProcess::End(const std::string& why) {
  if (ended_) return;
  ended_ = true;
  shutdown(socket_, SHUT_RDWR);
  const bool itself = why.empty() && EndsWithin(pid_, kEndingMilliseconds);
  if (!itself) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  why_ = itself ? EndedBy(status) : why;
}

}  // namespace cli
