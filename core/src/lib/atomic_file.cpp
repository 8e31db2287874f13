/*
 * Replaces a file's contents so readers see either the old file or the complete new one. The bytes
 * go to a hidden temporary file in the same folder, which is flushed, synced and renamed over the
 * target. The callback overload lets the caller write through a FILE*, and the string overload
 * wraps it for plain bytes. A failure before the rename removes the temporary file and leaves the
 * target as it was.
 */
#include "src/lib/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "src/lib/fs_error.hpp"

namespace torvane {

namespace {

Error errno_error(int err) { return Error{io_error_text(std::error_code(err, std::generic_category()))}; }

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // sizeof counts the closing NUL, hence the -2: indices 0 to 35 cover the 36 letters and digits.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kChars)) - 2);
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(kChars[pick(rd)]);
  return s;
}

// The file a save really replaces: the end of a symbolic link, so the link itself survives.
std::filesystem::path real_target(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    auto resolved = std::filesystem::weakly_canonical(target, ec);
    // If resolving fails, the link path itself is used, and the rename then replaces the link with
    // a plain file.
    if (!ec) return resolved;
  }
  return target;
}

}  // namespace

Result<Unit> replace_file_atomically(const std::filesystem::path& target,
                                     const std::function<Result<Unit>(std::FILE*)>& fill) {
  const std::filesystem::path dest = real_target(target);
  std::filesystem::path dir = dest.parent_path();
  // A bare file name has no parent; "." keeps the temporary file and the folder sync in the
  // working folder.
  if (dir.empty()) dir = ".";

  struct stat old {};
  const bool exists = ::stat(dest.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return errno_error(EISDIR);

  // 0666 lets the umask decide, as for any file the user creates; an existing file keeps its mode.
  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL fails when the name already exists, so a clash just draws a new suffix, while any other
  // error stops at once. After 100 clashes the call reports EEXIST.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / ("." + dest.filename().string() + ".tmp-" + random_suffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno_error(errno);
  }
  if (fd < 0) return errno_error(EEXIST);
  // Copies the permission bits (mask 07777) of the file being replaced; a failure here is ignored.
  if (exists) (void)::fchmod(fd, old.st_mode & 07777);

  auto discard = [&](Error e) -> Result<Unit> {
    ::unlink(temp.c_str());
    return e;
  };

  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    return discard(errno_error(err));
  }
  // errno is cleared so that a stream error which set no errno is reported as EIO below.
  errno = 0;
  auto filled = fill(file);
  if (!filled) {
    std::fclose(file);
    return discard(std::move(filled).take_error());
  }
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    const int err = errno != 0 ? errno : EIO;
    std::fclose(file);
    return discard(errno_error(err));
  }
  if (::fsync(::fileno(file)) != 0) {
    const int err = errno;
    std::fclose(file);
    return discard(errno_error(err));
  }
  if (std::fclose(file) != 0) return discard(errno_error(errno));
  // rename within one folder is atomic under POSIX, so the target switches from old to new
  // contents in a single step.
  if (::rename(temp.c_str(), dest.c_str()) != 0) return discard(errno_error(errno));

  // The rename itself should survive a crash too; a folder that cannot be synced is no failure.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    (void)::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Unit{};
}

Result<Unit> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  return replace_file_atomically(target, [&](std::FILE* f) -> Result<Unit> {
    // The empty check skips a zero-length write, so an empty view yields an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      return errno_error(errno != 0 ? errno : EIO);
    }
    return Unit{};
  });
}

}  // namespace torvane
