// The command loses nothing: a disk that fills up, a place it may not write
// and an interrupt in the middle of a sequence each end it with a one-line
// message and a failing status, leave no partial or temporary file, and keep
// the frames written before intact.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "cli_test_support.h"

namespace {

using cli_test::ScratchDir;

// Standard error without the notes that come before an error (a JPEG's lack
// of alpha, say).
std::string WithoutNotes(const std::string& err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (!line.starts_with("solvane: note: ")) kept += line;
    at = end;
  }
  return kept;
}

// A `solvane` (or a wrapper around it) started with fork and exec, so that a
// test can limit the size of the files it writes or signal it while it runs.
struct Start {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  int ignored = 0;  // a signal ignored from the start, as nohup does
};

class Command {
 public:
  Command(const ScratchDir& dir, std::vector<std::string> argv, Start start = {})
      : out_(dir / ".stdout"), err_(dir / ".stderr") {
    // Everything the child needs is made before fork: it may only exec then.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    // The leak checker's options first: the first of a name is the one read.
    std::string lsan =
        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(CLI_LSAN_SUPPRESSIONS);
    std::vector<char*> env = {lsan.data()};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      const rlimit limit{start.fileSizeLimit, start.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      // A write past the limit is then refused instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      // As from a terminal, whatever the test runner ignores; no core file
      // from SIGQUIT in the test's directory.
      for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE}) {
        signal(stop, stop == start.ignored ? SIG_IGN : SIG_DFL);
      }
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
    close(in);
    close(out);
    close(err);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  // Only while it runs: the id of a command that ended may name another process.
  void Signal(int sig) {
    if (!HasEnded()) kill(pid_, sig);
  }

  struct Ended {
    int status;  // the exit status, or -1 when a signal ended it
    int signal;  // the signal that ended it, or 0
    std::string err;
  };
  // Waits until `path` exists or the command ended.
  void WaitFor(const std::filesystem::path& path) {
    while (!std::filesystem::exists(path) && !HasEnded()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A command that never ends is killed after a very generous while, so that
  // it fails the test instead of hanging the run.
  Ended Wait() {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!HasEnded()) {
      if (std::chrono::steady_clock::now() > giveUp) {
        kill(pid_, SIGKILL);
        ADD_FAILURE() << "the command did not end";
        giveUp = std::chrono::steady_clock::time_point::max();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Ended ended{WIFEXITED(raw_) ? WEXITSTATUS(raw_) : -1,
                      WIFSIGNALED(raw_) ? WTERMSIG(raw_) : 0, cli_test::Slurp(err_)};
    std::filesystem::remove(out_);
    std::filesystem::remove(err_);
    return ended;
  }

 private:
  bool HasEnded() {
    if (!ended_ && waitpid(pid_, &raw_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  std::string out_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int raw_ = 0;
};

std::vector<std::string> Solvane(std::vector<std::string> args) {
  args.insert(args.begin(), SOLVANE_COMMAND);
  return args;
}

// Noise, so that frames compress little and differ.
void WriteInput(const std::string& path, int width, int height) {
  std::vector<std::uint8_t> samples;
  std::uint32_t state = 12345;
  for (int i = 0; i < width * height * 4; ++i) {
    state = state * 1103515245u + 12345u;
    samples.push_back(static_cast<std::uint8_t>(state >> 23));
  }
  cli_test::WriteFile(path, width, height, samples);
}

bool IsTemporary(const std::string& name) {
  return name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
}

std::vector<std::string> Temporaries(const std::filesystem::path& directory) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (IsTemporary(entry.path().filename().string())) found.push_back(entry.path().string());
  }
  return found;
}

std::string FrameName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "rays.%04d.png", frame);
  return name;
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

const std::vector<std::string> kSequenceOptions = {"--ray-length", "20@0",      "--ray-length",
                                                   "90@400",       "--threads", "2"};

// Frames 0 to last of the sequence, rendered without trouble into `into`.
void RenderStraight(const ScratchDir& dir, const std::string& input, int last,
                    const std::string& into) {
  std::filesystem::create_directories(into);
  std::vector<std::string> args = {"render", input, into + "/rays.####.png", "--frames",
                                   "0-" + std::to_string(last)};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  ASSERT_EQ(result.status, 0) << result.err;
}

// The frames in `written` are frames 0 to some k - 1 of the sequence, each as
// a straight render writes it; k is returned.
int ExpectIntactFrames(const ScratchDir& dir, const std::string& input,
                       const std::filesystem::path& written) {
  int count = 0;
  while (std::filesystem::exists(written / FrameName(count))) ++count;
  for (const auto& entry : std::filesystem::directory_iterator(written)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("rays.", 0) == 0 && name < FrameName(count))
        << "unexpected file " << name;
  }
  if (count == 0) return 0;
  const std::string straight = dir / "straight";
  RenderStraight(dir, input, count - 1, straight);
  for (int frame = 0; frame < count; ++frame) {
    EXPECT_EQ(cli_test::Slurp(written / FrameName(frame)),
              cli_test::Slurp(std::filesystem::path(straight) / FrameName(frame)))
        << FrameName(frame);
  }
  return count;
}

// Signals in the middle of a long sequence.
struct Interrupt {
  const char* name;
  int signal;
  const char* message;
};
void PrintTo(const Interrupt& row, std::ostream* os) { *os << row.name; }

const Interrupt kInterrupts[] = {
    {"Sigint", SIGINT,
     "solvane: interrupted by SIGINT; files already written are complete, none is left "
     "half-written\n"},
    {"Sigterm", SIGTERM,
     "solvane: terminated by SIGTERM; files already written are complete, none is left "
     "half-written\n"},
    {"Sighup", SIGHUP,
     "solvane: hung up (SIGHUP); files already written are complete, none is left "
     "half-written\n"},
    {"Sigquit", SIGQUIT,
     "solvane: quit by SIGQUIT; files already written are complete, none is left "
     "half-written\n"},
    {"Sigusr1", SIGUSR1,
     "solvane: stopped by SIGUSR1; files already written are complete, none is left "
     "half-written\n"},
    {"Sigpipe", SIGPIPE,
     "solvane: stopped by SIGPIPE; files already written are complete, none is left "
     "half-written\n"},
};

class Interrupted : public testing::TestWithParam<Interrupt> {};

TEST_P(Interrupted, SaysSoEndsByTheSignalAndKeepsTheFramesWritten) {
  const Interrupt& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png", 160, 120);
  const std::string frames = dir / "frames";
  std::filesystem::create_directories(frames);
  std::vector<std::string> args = {"render", dir / "in.png", frames + "/rays.####.png", "--frames",
                                   "0-400"};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  Command command(dir, Solvane(args));
  ASSERT_TRUE(command.Started());
  // Once the second frame is there, the command is well inside the sequence.
  command.WaitFor(std::filesystem::path(frames) / FrameName(1));
  command.Signal(row.signal);
  const Command::Ended ended = command.Wait();

  EXPECT_EQ(ended.signal, row.signal) << "status " << ended.status << ": " << ended.err;
  EXPECT_EQ(ended.err, row.message);
  EXPECT_EQ(Temporaries(frames), std::vector<std::string>{});
  const int written = ExpectIntactFrames(dir, dir / "in.png", frames);
  EXPECT_GE(written, 2);
  EXPECT_LT(written, 401);
}

// A video appears only once all its frames are in: an interrupt while it is
// being encoded leaves neither it nor its temporary file.
TEST(Interrupted, AVideoBeingEncodedLeavesNothing) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 160, 120);
  for (const char* name : {"out.mkv", "out.mp4"}) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / name, "--frames", "0-2000"};
    args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
    Command command(dir, Solvane(args));
    ASSERT_TRUE(command.Started());
    // Frames are being encoded once the temporary file has grown past its header.
    for (bool grown = false; !grown;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const std::string& temporary : Temporaries(dir.path())) {
        std::error_code ignored;
        grown = grown || std::filesystem::file_size(temporary, ignored) > 20000;
      }
    }
    command.Signal(SIGINT);
    const Command::Ended ended = command.Wait();

    EXPECT_EQ(ended.signal, SIGINT) << name << ": status " << ended.status << ": " << ended.err;
    EXPECT_EQ(WithoutNotes(ended.err), kInterrupts[0].message) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{}) << name;
  }
}

// The temporary files that processes of this machine left when they were
// killed are removed by the next render into their folder; a living
// process's, another machine's and every other name stay.
TEST(Interrupted, TemporaryFilesOfProcessesGoneAreRemovedAtTheNextRender) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 160, 120);
  // A video killed while it is being encoded leaves its temporary file.
  std::vector<std::string> args = {"render", dir / "in.png", dir / "killed.mkv", "--frames",
                                   "0-2000"};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  {
    Command command(dir, Solvane(args));
    ASSERT_TRUE(command.Started());
    // A command that fails before it writes fails the test instead of hanging it.
    for (int wait = 0; Temporaries(dir.path()).empty(); ++wait) {
      ASSERT_LT(wait, 60000) << "no temporary file came";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    command.Signal(SIGKILL);
    EXPECT_EQ(command.Wait().signal, SIGKILL);
  }
  const std::vector<std::string> killed = Temporaries(dir.path());
  ASSERT_EQ(killed.size(), 1u);
  // The command's scope of process numbers, as it writes it: this machine
  // and the process namespace the test shares with it.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string space = std::filesystem::read_symlink("/proc/self/ns/pid").string();
  std::string scope = std::string(host) + ".";
  for (const char c : space) {
    if (std::isdigit(static_cast<unsigned char>(c))) scope += c;
  }
  // A process that has ended, whose number no process has.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string mark = ".solvane-" + scope + "-";
  struct Left {
    const char* name;
    std::string file;
    bool removed;
  };
  const std::vector<Left> left = {
      {"KilledForReal", std::filesystem::path(killed[0]).filename().string(), true},
      {"OfAProcessGone", ".a.png" + mark + std::to_string(gone) + ".tmp", true},
      {"OfALivingProcess", ".b.png" + mark + std::to_string(getpid()) + ".tmp", false},
      {"OfTheFirstProcess", ".c.png" + mark + "1.tmp", false},
      {"OfAnotherMachine",
       ".d.png.solvane-elsewhere" + scope.substr(scope.find('.')) + "-" + std::to_string(gone) +
           ".tmp",
       false},
      {"OfAnotherContainer",
       ".j.png.solvane-" + std::string(host) + ".1-" + std::to_string(gone) + ".tmp", false},
      {"WithoutTheMachine", ".e.png.solvane-" + std::to_string(gone) + ".tmp", false},
      {"OfNoProcess", ".f.png" + mark + "0.tmp", false},
      {"NoNumber", ".g.png" + mark + "12x.tmp", false},
      {"TooLargeANumber", ".h.png" + mark + "99999999999.tmp", false},
      {"NotHidden", "i.png" + mark + std::to_string(gone) + ".tmp", false},
  };
  for (const Left& file : left) {
    if (!std::filesystem::exists(dir / file.file)) std::ofstream(dir / file.file) << "x";
  }
  const cli_test::Result result = cli_test::Run(dir, {"render", dir / "in.png", dir / "out.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const Left& file : left) {
    EXPECT_EQ(std::filesystem::exists(dir / file.file), !file.removed) << file.name;
  }
}

// A render started under nohup goes on when the terminal hangs up.
TEST(Interrupted, ASignalIgnoredFromTheStartStaysIgnored) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 64, 48);
  const std::string frames = dir / "frames";
  std::filesystem::create_directories(frames);
  std::vector<std::string> args = {"render", dir / "in.png", frames + "/rays.####.png", "--frames",
                                   "0-19"};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  Command command(dir, Solvane(args), {.ignored = SIGHUP});
  ASSERT_TRUE(command.Started());
  command.WaitFor(std::filesystem::path(frames) / FrameName(0));
  command.Signal(SIGHUP);
  const Command::Ended ended = command.Wait();

  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ExpectIntactFrames(dir, dir / "in.png", frames), 20);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::ValuesIn(kInterrupts),
                         [](const auto& info) { return std::string(info.param.name); });

// Places the command cannot write to, for root too.
struct Unwritable {
  const char* name;
  std::string (*output)(const ScratchDir& dir);  // "" when this system can write there
  const char* reason;                            // the message's end
};
void PrintTo(const Unwritable& row, std::ostream* os) { *os << row.name; }

std::string UnderARegularFile(const ScratchDir& dir) {
  std::ofstream(dir / "file") << "not a directory";
  return dir / "file/out.png";
}

// A probe file shows whether this process can write in `directory` after all.
bool CanWriteIn(const std::string& directory) {
  const std::string probe = directory + "/.solvane-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string InAReadOnlyDirectory(const ScratchDir& dir) {
  const std::string locked = dir / "locked";
  std::filesystem::create_directories(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return CanWriteIn(locked) ? "" : locked + "/out.png";
}

// sysfs takes no new files, whoever asks.
std::string InAFileSystemThatTakesNoFiles(const ScratchDir&) {
  return CanWriteIn("/sys") ? "" : "/sys/solvane-out.png";
}

const Unwritable kUnwritable[] = {
    {"ParentIsAFile", UnderARegularFile, "no directory '"},
    {"ReadOnlyDirectory", InAReadOnlyDirectory, "Permission denied"},
    {"FileSystemTakesNoFiles", InAFileSystemThatTakesNoFiles, "Permission denied"},
};

class CannotWrite : public testing::TestWithParam<Unwritable> {};

TEST_P(CannotWrite, SaysWhereAndWhyAndLeavesNothing) {
  const Unwritable& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png", 24, 16);
  const std::string output = row.output(dir);
  if (output.empty()) GTEST_SKIP() << "this process can write there";

  const cli_test::Result result = cli_test::Run(dir, {"render", dir / "in.png", output});
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::error_code ignored;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(OneLine(result.err)) << result.err;
  EXPECT_EQ(result.err.rfind("solvane: cannot write '" + output + "': ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
  std::error_code ignored;
  EXPECT_FALSE(std::filesystem::exists(output, ignored));
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  if (std::filesystem::is_directory(parent, ignored)) {
    EXPECT_EQ(Temporaries(parent), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Places, CannotWrite, testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs the command writes in full where a careless write would fail or
// replace the wrong file.
struct OutputPlace {
  const char* name;
  std::string (*prepare)(const ScratchDir& dir);  // the OUTPUT argument
  const char* written;                            // the file that holds the image
  bool stderrClosed = false;                      // run as `solvane ... 2>&-`
};
void PrintTo(const OutputPlace& row, std::ostream* os) { *os << row.name; }

// The longest name a directory takes; the temporary name must fit too.
std::string LongName(const ScratchDir& dir) { return dir / (std::string(246, 'r') + ".png"); }

std::string ThroughALink(const ScratchDir& dir) {
  std::filesystem::create_directories(dir / "renders");
  std::ofstream(dir / "renders/target.png") << "the previous render";
  std::filesystem::create_symlink("renders/target.png", dir / "link.png");
  return dir / "link.png";
}

std::string ThroughADanglingLink(const ScratchDir& dir) {
  std::filesystem::create_symlink("made.png", dir / "link.png");
  return dir / "link.png";
}

std::string Plain(const ScratchDir& dir) { return dir / "out.png"; }

const OutputPlace kOutputPlaces[] = {
    {"LongestName", LongName, ""},
    {"ThroughALink", ThroughALink, "renders/target.png"},
    {"ThroughADanglingLink", ThroughADanglingLink, "made.png"},
    {"StderrClosed", Plain, "out.png", true},
};

class OutputPlaces : public testing::TestWithParam<OutputPlace> {};

TEST_P(OutputPlaces, GetTheWholeImage) {
  const OutputPlace& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png", 24, 16);
  const std::string output = row.prepare(dir);
  const std::string written = *row.written ? dir / row.written : output;
  std::string command = cli_test::Quote(SOLVANE_COMMAND) + " render " +
                        cli_test::Quote(dir / "in.png") + " " + cli_test::Quote(output);
  command += row.stderrClosed ? " 2>&-" : " 2>/dev/null";
  const int raw =
      std::system(("LSAN_OPTIONS=suppressions=" + cli_test::Quote(CLI_LSAN_SUPPRESSIONS) + " " +
                   command + " </dev/null >/dev/null")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  ASSERT_EQ(cli_test::Run(dir, {"render", dir / "in.png", dir / "straight.png"}).status, 0);
  EXPECT_EQ(cli_test::ReadFile(written).samples, cli_test::ReadFile(dir / "straight.png").samples);
  if (written != output) {
    EXPECT_TRUE(std::filesystem::is_symlink(output)) << "the link stays";
  }
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, OutputPlaces, testing::ValuesIn(kOutputPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up in the middle of a sequence: a file system of its own
// (a tmpfs in a mount namespace of the command's own) just big enough for the
// first two frames. The frames are copied out before the namespace ends.
TEST(DiskFull, StopsAtTheFrameThatDoesNotFitAndKeepsTheOthers) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 96, 72);
  const std::string disk = dir / "disk", copy = dir / "copy";
  std::filesystem::create_directories(disk);
  std::filesystem::create_directories(copy);
  {
    Command probe(dir, {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                        "mount -t tmpfs -o size=64k tmpfs \"$0\"", disk});
    if (!probe.Started() || probe.Wait().status != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  RenderStraight(dir, dir / "in.png", 2, dir / "sizes");
  auto pages = [&](int frame) {
    const auto bytes =
        std::filesystem::file_size(std::filesystem::path(dir / "sizes") / FrameName(frame));
    return (bytes + 4095) / 4096;
  };
  ASSERT_GE(pages(2), 2u);
  const auto size = (pages(0) + pages(1) + pages(2) / 2) * 4096;
  std::filesystem::remove_all(dir / "sizes");

  // $0 the disk, $1 where its files go, then the command.
  const std::string script = "mount -t tmpfs -o size=" + std::to_string(size) +
                             " tmpfs \"$0\" || exit 99; d=$0; c=$1; shift; \"$@\"; "
                             "s=$?; cp -a \"$d\"/. \"$c\"/; exit $s";
  std::vector<std::string> args = {"/usr/bin/unshare",
                                   "-m",
                                   "/bin/sh",
                                   "-c",
                                   script,
                                   disk,
                                   copy,
                                   SOLVANE_COMMAND,
                                   "render",
                                   dir / "in.png",
                                   disk + "/rays.####.png",
                                   "--frames",
                                   "0-9"};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  Command command(dir, args);
  ASSERT_TRUE(command.Started());
  const Command::Ended ended = command.Wait();

  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_EQ(Temporaries(copy), std::vector<std::string>{});
  // Frames are written several at once, and those after a frame take their
  // share of the disk while it is written: the disk may fill before the third
  // frame. The frame it fills at is the first one missing.
  const int intact = ExpectIntactFrames(dir, dir / "in.png", copy);
  EXPECT_LE(intact, 2);
  EXPECT_EQ(ended.err, "solvane: cannot write '" + disk + "/" + FrameName(intact) +
                           "': No space left on device\n");
}

// A disk that fills up in the middle of a video: the render stops at the
// frame that does not fit, and neither the video nor its temporary file stays.
TEST(DiskFull, AVideoThatDoesNotFitLeavesNothing) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 96, 72);
  const std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 99; shift; \"$@\"; s=$?; "
      "ls -A \"$0\" >&2; exit $s";
  std::vector<std::string> args = {"/usr/bin/unshare",
                                   "-m",
                                   "/bin/sh",
                                   "-c",
                                   script,
                                   disk,
                                   "",
                                   SOLVANE_COMMAND,
                                   "render",
                                   dir / "in.png",
                                   disk + "/out.mkv",
                                   "--frames",
                                   "0-99"};
  args.insert(args.end(), kSequenceOptions.begin(), kSequenceOptions.end());
  Command command(dir, args);
  ASSERT_TRUE(command.Started());
  const Command::Ended ended = command.Wait();
  if (ended.status == 99) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(ended.status, 1) << ended.err;
  // The listing of the disk after the command is empty.
  EXPECT_EQ(WithoutNotes(ended.err),
            "solvane: cannot write '" + disk + "/out.mkv': No space left on device\n");
  EXPECT_NE(ended.err.find("solvane: note: '" + disk + "/out.mkv' is not written"),
            std::string::npos)
      << ended.err;
}

// A disk already full is reported as such, whichever writer meets it first.
TEST(DiskFull, AFullDiskIsReportedAsSuch) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 24, 16);
  const std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  for (const char* name : {"out.png", "out.exr", "out.tif", "out.bmp", "out.mkv", "out.mp4"}) {
    const std::string script =
        "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; "
        "head -c 65536 /dev/zero >\"$0/fill\" 2>/dev/null; shift; \"$@\"; s=$?; "
        "ls -A \"$0\" >&2; exit $s";
    Command command(dir, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, disk, "",
                          SOLVANE_COMMAND, "render", dir / "in.png", disk + "/" + name});
    ASSERT_TRUE(command.Started());
    const Command::Ended ended = command.Wait();
    if (ended.status == 99) GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(ended.status, 1) << name << ": " << ended.err;
    EXPECT_EQ(WithoutNotes(ended.err),
              "solvane: cannot write '" + disk + "/" + name + "': No space left on device\nfill\n")
        << name;
  }
}

// The same refusal, wherever the test runs: a limit on the size of the files
// the command may write.
TEST(DiskFull, AFileSizeLimitIsReportedAndLeavesNothing) {
  ScratchDir dir;
  WriteInput(dir / "in.png", 64, 48);
  for (const char* name : {"out.png", "out.exr", "out.tif", "out.jpg", "out.mkv", "out.mov"}) {
    Command command(dir, Solvane({"render", dir / "in.png", dir / name}), {.fileSizeLimit = 4096});
    ASSERT_TRUE(command.Started());
    const Command::Ended ended = command.Wait();
    EXPECT_EQ(ended.status, 1) << name << ": " << ended.err;
    EXPECT_EQ(WithoutNotes(ended.err),
              "solvane: cannot write '" + dir / name + "': File too large\n");
    EXPECT_FALSE(std::filesystem::exists(dir / name));
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{}) << name;
  }
}

}  // namespace
