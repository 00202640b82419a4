#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <random>

#include "platform/memory.h"

namespace quern {

namespace {

constexpr size_t kFlushBytes = 1 << 20;
constexpr int kMaxLinks = 40;       // as the system's own loop limit
constexpr int kNameAttempts = 100;  // unique names tried before giving up

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The path the bytes finally land at: each link replaced by what it names
// (which may not exist yet).
std::string followLinks(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || size_t(n) >= link.size()) return path;
    link.resize(size_t(n));
    path = link[0] == '/' ? link : directoryOf(path) + link;
  }
  return path;
}

// A name beside the target that cannot be guessed in advance.
std::string temporaryName(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}() ^ uint64_t(::getpid())};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = target + ".~";
  uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits /= 36) name += kDigits[bits % 36];
  return name + ".tmp";
}

// Why a temporary beside the target could not be made, when writing the
// target in place may still work: the folder refuses new files (no write
// permission on it, a sticky folder of someone else's), or the target's name
// leaves no room for the temporary's suffix.
bool temporaryRefused(int err) { return err == EACCES || err == EPERM || err == ENAMETOOLONG; }

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

bool readRegularFile(const std::string& path, std::string* out) {
  out->clear();
  if (path.empty()) return false;
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) < (uint64_t(1) << 40);
  if (ok) {
    size_t size = size_t(st.st_size);
    out->reserve(size);
    adviseHugePages(out->data(), out->capacity());
    prefault(out->data(), out->capacity());
    out->resize(size);
    size_t got = 0;
    while (got < size) {
      ssize_t n = ::read(fd, out->data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;  // the file shrank meanwhile: what is there
      got += size_t(n);
    }
    out->resize(got);
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

PathInfo inspectPath(const std::string& path) {
  PathInfo info;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.size = uint64_t(st.st_size);
  return info;
}

SafeFile::~SafeFile() { abandon(); }

bool SafeFile::open(const std::string& path) {
  abandon();
  written_ = 0;
  path_ = path;
  failed_ = true;
  if (path.empty()) return false;
  // A write past the size limit must fail with EFBIG, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    failed_ = fd_ < 0;
    return !failed_;
  }
  target_ = followLinks(path);
  int refused = 0;
  for (int i = 0; i < kNameAttempts && fd_ < 0; ++i) {
    std::string name = temporaryName(target_);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) temp_ = name;
    else if (errno != EEXIST) {
      refused = errno;
      break;
    }
  }
  if (fd_ < 0 && temporaryRefused(refused)) {
    // A writable file in a folder that takes no new file: written over in
    // place, once every byte is formed (see commit).
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    inPlace_ = fd_ >= 0;
  }
  failed_ = fd_ < 0;
  return !failed_;
}

void SafeFile::write(std::string_view bytes) {
  if (failed_) return;
  if (inPlace_ || buffer_.size() + bytes.size() < kFlushBytes) {
    buffer_.append(bytes);
    return;
  }
  // Large pieces go straight through rather than being copied first.
  if (flushBuffer()) put(bytes);
}

bool SafeFile::flushBuffer() {
  if (!failed_) put(buffer_);
  buffer_.clear();
  return !failed_;
}

void SafeFile::put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!writeAll(fd_, bytes.data(), bytes.size())) {
    failed_ = true;
    return;
  }
#if defined(SYNC_FILE_RANGE_WRITE)
  // A temporary is flushed to disk before it replaces the file: start the
  // disk on what is written now, so that flush finds most of it done.
  if (!temp_.empty()) sync_file_range(fd_, off64_t(written_), off64_t(bytes.size()), SYNC_FILE_RANGE_WRITE);
#endif
  written_ += bytes.size();
}

bool SafeFile::commit(std::string* message) {
  if (inPlace_ && fd_ >= 0 && !failed_) {
    // The old bytes go only now: a producer that failed half-way (and
    // never committed) has left the file as it was.
    bool ok = ::lseek(fd_, 0, SEEK_SET) == 0 && flushBuffer() && ::ftruncate(fd_, off_t(written_)) == 0 &&
              ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    abandon();
    if (!ok && message) *message = "cannot write " + path_;
    return ok;
  }
  bool ok = fd_ >= 0 && flushBuffer();
  if (ok && !temp_.empty()) {
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0) ok = ::fchmod(fd_, old.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd_) == 0;
  }
  if (fd_ >= 0) ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && !temp_.empty()) {
    ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (ok) temp_.clear();
  }
  abandon();
  if (!ok && message) *message = "cannot write " + path_;
  return ok;
}

void SafeFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  inPlace_ = false;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string* message) {
  SafeFile file;
  if (!file.open(path)) {
    if (message) *message = "cannot write " + path;
    return false;
  }
  file.write(bytes);
  return file.commit(message);
}

BackgroundWrite::~BackgroundWrite() { wait(); }

bool BackgroundWrite::start(const std::string& path, std::string bytes) {
  if (busy()) return false;
  wait();
  done_ = false;
  unread_ = true;
  thread_ = std::thread([this, path, bytes = std::move(bytes)] {
    ok_ = replaceFile(path, bytes, &message_);
    done_ = true;
  });
  return true;
}

bool BackgroundWrite::collect(bool* ok, std::string* message) {
  if (busy() || !unread_) return false;
  wait();
  unread_ = false;
  *ok = ok_;
  if (message) *message = message_;
  return true;
}

void BackgroundWrite::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quern
