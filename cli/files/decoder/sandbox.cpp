#include "decoder/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace cli::decoder {

void DieWith(pid_t command) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The command may have ended before the line above.
  if (getppid() != command) _exit(0);
}

void WriteNoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void EnterEmptyDirectory() {
  std::error_code error;
  std::string scratch =
      (std::filesystem::temp_directory_path(error) / "solvane-decode-XXXXXX").string();
  if (error || !mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) {
    if (chdir("/") != 0) _exit(1);
    return;
  }
  rmdir(scratch.c_str());
}

namespace {

// The calls that make, change or remove a file, or start or reach another
// process; each fails with EPERM.
constexpr int kForbidden[] = {
    SCMP_SYS(creat),
    SCMP_SYS(truncate),
    SCMP_SYS(rename),
    SCMP_SYS(renameat),
    SCMP_SYS(renameat2),
    SCMP_SYS(unlink),
    SCMP_SYS(unlinkat),
    SCMP_SYS(mkdir),
    SCMP_SYS(mkdirat),
    SCMP_SYS(rmdir),
    SCMP_SYS(link),
    SCMP_SYS(linkat),
    SCMP_SYS(symlink),
    SCMP_SYS(symlinkat),
    SCMP_SYS(mknod),
    SCMP_SYS(mknodat),
    SCMP_SYS(chmod),
    SCMP_SYS(fchmodat),
    SCMP_SYS(chown),
    SCMP_SYS(lchown),
    SCMP_SYS(fchownat),
    SCMP_SYS(socket),
    SCMP_SYS(socketpair),
    SCMP_SYS(execve),
    SCMP_SYS(execveat),
    SCMP_SYS(fork),
    SCMP_SYS(vfork),
    SCMP_SYS(ptrace),
    SCMP_SYS(process_vm_writev),
    SCMP_SYS(process_vm_readv),
    SCMP_SYS(memfd_create),
};

// Opening is allowed for reading only: no write access, no creating, no
// truncating.
bool ForbidOpeningForWrite(scmp_filter_ctx filter, int call, unsigned flagsArgument) {
  const scmp_datum_t mask = O_ACCMODE;
  return seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                          SCMP_CMP(flagsArgument, SCMP_CMP_MASKED_EQ, mask, O_WRONLY)) == 0 &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                          SCMP_CMP(flagsArgument, SCMP_CMP_MASKED_EQ, mask, O_RDWR)) == 0 &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                          SCMP_CMP(flagsArgument, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT)) == 0 &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                          SCMP_CMP(flagsArgument, SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC)) == 0;
}

bool AddRules(scmp_filter_ctx filter) {
  for (const int call : kForbidden) {
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) != 0) return false;
  }
  // Threads may start, processes may not; clone3 takes its flags in memory
  // the filter cannot read, and the C library falls back to clone without it.
  return seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                          SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0 &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
         // openat2's flags are in memory too.
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0 &&
         ForbidOpeningForWrite(filter, SCMP_SYS(open), 1) &&
         ForbidOpeningForWrite(filter, SCMP_SYS(openat), 2);
}

}  // namespace

bool ForbidWritesAndPrograms() {
  const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) return false;
  const bool applied = AddRules(filter) && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return applied;
}

bool OpenOnly(const std::string& path) {
  // Reading files and directories and running programs, Landlock's first
  // rights: the rule below gives back only reading the one file.
  landlock_ruleset_attr rights{};
  rights.handled_access_fs =
      LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
  const auto ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &rights, sizeof rights, 0));
  if (ruleset < 0) return false;
  const int file = open(path.c_str(), O_PATH | O_CLOEXEC);
  landlock_path_beneath_attr rule{LANDLOCK_ACCESS_FS_READ_FILE, file};
  // A file that cannot be found is not opened either: nothing is allowed.
  const bool allowed = file < 0 || syscall(SYS_landlock_add_rule, ruleset,
                                           LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  if (file >= 0) close(file);
  // Without new privileges, as the seccomp filter already set.
  const bool confined = allowed && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                        syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return confined;
}

}  // namespace cli::decoder
