// The files a subcommand writes (OutputFile, commands.h): staged in a
// temporary file of a random name beside the target once the work is done,
// then renamed over it, or written through for what cannot be replaced.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "child_process.h"
#include "commands.h"

namespace fs = std::filesystem;

namespace {

// When this is empty, Stage keeps text for standard output and written-through files in memory.
// When it is set, that text goes to a file in the folder instead, so that it outlives the child
// and the parent can commit it. Regular files are staged beside their target either way.
std::string g_stagingFolder;
int g_notesFd = -1;

#if defined(_WIN32)
int OpenFlags() { return _O_BINARY; }
int SyncFile(int fd) { return _commit(fd); }
int WriteSome(int fd, const char* data, size_t n) {
  // _write takes an unsigned count and returns an int, so one call is capped at 1 GiB; WriteAll
  // loops for the rest.
  return _write(fd, data, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}
int ReadSome(int fd, char* data, size_t n) { return _read(fd, data, static_cast<unsigned>(n)); }
int CloseFile(int fd) { return _close(fd); }
#else
int OpenFlags() { return O_CLOEXEC; }
int SyncFile(int fd) { return fsync(fd); }
ssize_t WriteSome(int fd, const char* data, size_t n) { return write(fd, data, n); }
ssize_t ReadSome(int fd, char* data, size_t n) { return read(fd, data, n); }
int CloseFile(int fd) { return close(fd); }
#endif

// Writes all of `text` to `fd`: 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    auto wrote = WriteSome(fd, data, n);
    if (wrote < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and would make this loop spin, so it is reported as
    // EIO.
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    data += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return 0;
}

// The file a path names once its symlinks are followed, as a path (the
// last link's target, which need not exist yet).
std::string LinkTarget(const std::string& path) {
#if defined(_WIN32)
  return path;
#else
  fs::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative link is resolved from the folder that holds the link, not the working directory:
    // /a/l pointing to ../b/f gives /a/../b/f.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p.string();
#endif
}

std::string FolderOf(const std::string& path) {
  fs::path dir = fs::path(path).parent_path();
  // A bare name such as out.json has an empty parent, which stands for the working directory.
  return dir.empty() ? std::string(".") : dir.string();
}

// The mode a new file gets: what the umask leaves of rw-rw-rw-.
unsigned NewFileMode() {
#if defined(_WIN32)
  return 0666;
#else
  // The umask can only be read by setting it, so it is put back at once. With 022 the result is
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
#endif
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Uppercase only, as EscapedWord writes its digits.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SetStagingFolder(const std::string& folder, int notesFd) {
  g_stagingFolder = folder;
  g_notesFd = notesFd;
}

// Keeps a path to one word for the space-separated handoff line: "a b%" becomes "a%20b%25". An
// empty text becomes a lone "%", so the field does not vanish; a real percent sign is written %25,
// so the two cannot be confused.
std::string EscapedWord(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the <= 0x20 test
    // without this cast.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == '%' || u == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out.empty() ? "%" : out;
}

std::string UnescapedWord(const std::string& word) {
  if (word == "%") return "";
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    int high = i + 2 < word.size() ? HexDigit(word[i + 1]) : -1;
    int low = i + 2 < word.size() ? HexDigit(word[i + 2]) : -1;
    if (word[i] == '%' && high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += word[i];
    }
  }
  return out;
}

OutputFile::OutputFile(std::string option, std::string path) : option_(std::move(option)), path_(std::move(path)) {
  if (path_.empty() || toStdout()) return;
  auto refuse = [&](int error) { throw Failure(option_ + " " + path_ + ": cannot be written: " + std::strerror(error)); };
  std::error_code ec;
  if (fs::is_directory(path_, ec)) refuse(EISDIR);
  // The folder the temporary file will be made in: one that is missing or
  // closed to us is found before the command runs.
#if defined(_WIN32)
  std::string folder = FolderOf(path_);
  if (!fs::is_directory(folder, ec)) refuse(ENOENT);
#else
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Such a target is opened and written directly, so its own permission counts and the folder
    // check below is skipped.
    if (access(path_.c_str(), W_OK) != 0) refuse(errno);
    return;
  }
  // Creating and renaming the temporary file needs write and search permission on the folder,
  // which is the link target's folder when the path is a symlink.
  if (access(FolderOf(LinkTarget(path_)).c_str(), W_OK | X_OK) != 0) refuse(errno);
#endif
}

OutputFile::~OutputFile() { Discard(); }

// Leaves option_ and path_ alone, so an error message can still name the output afterwards. After
// Commit or Handoff temp_ is empty and no file is removed.
void OutputFile::Discard() {
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
  held_.clear();
  staged_ = false;
}

void OutputFile::Stage(const std::string& text) {
  if (path_.empty()) return;
  Discard();
  // The error number comes in by value, before Discard can change errno.
  auto refuse = [&](int error) {
    Discard();
    throw Failure(option_ + " " + path_ + ": cannot be written: " + std::strerror(error ? error : EIO));
  };
  unsigned mode = NewFileMode();
  kind_ = Kind::kRegular;
  if (toStdout()) {
    kind_ = Kind::kStdout;
  } else {
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) refuse(EISDIR);
      if (!S_ISREG(st.st_mode)) kind_ = Kind::kThrough;
      mode = static_cast<unsigned>(st.st_mode) & 07777u;
    } else if (errno != ENOENT) {
      refuse(errno);
    }
  }
  size_ = text.size();
  if (kind_ != Kind::kRegular && g_stagingFolder.empty()) {
    held_ = text;
    staged_ = true;
    return;
  }
  target_ = kind_ == Kind::kRegular ? LinkTarget(path_) : std::string();
  // A rename works only within one filesystem, so the temporary file of a regular target must lie
  // in the target's own folder.
  std::string folder = kind_ == Kind::kRegular ? FolderOf(target_) : g_stagingFolder;
  std::string name = (fs::path(folder) / ".notavo-sim-tmp-XXXXXX").string();
  // mkstemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the name.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkstemp(buffer.data());
  if (fd < 0) refuse(errno);
  // Recorded before anything is written, so that each refusal below removes the file; the note to
  // the parent goes out this early for the same reason.
  temp_ = buffer.data();
  WriteChildLine(g_notesFd, "temp", EscapedWord(temp_).c_str());
#if defined(_WIN32)
  _setmode(fd, _O_BINARY);
#endif
  int error = WriteAll(fd, text.data(), text.size());
  // What the file holds now is what was meant to be written.
  struct stat written {};
  if (!error && fstat(fd, &written) != 0) error = errno;
  if (!error && static_cast<unsigned long long>(written.st_size) != size_) error = EIO;
#if defined(_WIN32)
  (void)mode;
#else
  // mkstemp makes the file private to its owner. The mode is set before the rename, so the target
  // never appears with the wrong one.
  if (!error && kind_ == Kind::kRegular && fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
#endif
  // The data is synced before Commit renames the file, so that a crash cannot leave the new name
  // on incomplete contents.
  if (!error && SyncFile(fd) != 0) error = errno;
  // The descriptor is closed even after an error, and the first error is the one reported.
  if (CloseFile(fd) != 0 && !error) error = errno;
  if (error) refuse(error);
  staged_ = true;
}

void OutputFile::Commit() { CommitOutputs({this}); }

void OutputFile::Write(const std::string& text) {
  Stage(text);
  Commit();
}

// Writes kind, size, option, path, target and temporary file, in the order FromHandoff reads them.
// Five bytes for "a b.json" give a line starting "0 5 --out a%20b.json a%20b.json".
std::string OutputFile::Handoff() {
  if (!staged_) return "";
  std::ostringstream line;
  line << static_cast<int>(kind_) << ' ' << size_ << ' ' << EscapedWord(option_) << ' ' << EscapedWord(path_) << ' '
       << EscapedWord(target_) << ' ' << EscapedWord(temp_);
  // Forgetting the name passes ownership on: the destructor no longer removes the file.
  temp_.clear();
  staged_ = false;
  return line.str();
}

std::unique_ptr<OutputFile> OutputFile::FromHandoff(const std::string& line) {
  std::istringstream in(line);
  int kind = -1;
  std::string option, path, target, temp;
  std::unique_ptr<OutputFile> f(new OutputFile());
  // The upper bound follows the last value of Kind. A rejected line leaves temp_ empty, so
  // destroying the object removes nothing.
  if (!(in >> kind >> f->size_ >> option >> path >> target >> temp) || kind < 0 || kind > 2) return nullptr;
  f->kind_ = static_cast<Kind>(kind);
  f->option_ = UnescapedWord(option);
  f->path_ = UnescapedWord(path);
  f->target_ = UnescapedWord(target);
  f->temp_ = UnescapedWord(temp);
  f->staged_ = !f->temp_.empty();
  return f;
}

void CommitOutputs(const std::vector<OutputFile*>& outputs) {
  // An output whose commit failed: the rest are discarded, not committed.
  auto fail = [&](const OutputFile& f, int error) {
    // Outputs already renamed have an empty temp_ and stay in place; the others lose their
    // temporary files, including the one that failed.
    for (OutputFile* o : outputs) o->Discard();
    throw Failure(f.option_ + " " + f.path_ + ": cannot be written: " + std::strerror(error ? error : EIO));
  };
  for (OutputFile* f : outputs) {
    if (!f->staged_ || f->kind_ == OutputFile::Kind::kRegular) continue;
    int fd = -1;
    bool own = f->kind_ == OutputFile::Kind::kThrough;
    if (own) {
      fd = open(f->path_.c_str(), O_WRONLY | OpenFlags());
      if (fd < 0) fail(*f, errno);
    } else {
      // Text still in the stdio buffer must go out before the raw writes below, or it would appear
      // after them.
      std::fflush(stdout);
      fd = fileno(stdout);
#if defined(_WIN32)
      _setmode(fd, _O_BINARY);
#endif
    }
    int error = 0;
    if (f->temp_.empty()) {
      error = WriteAll(fd, f->held_.data(), f->held_.size());
    } else {
      int in = open(f->temp_.c_str(), O_RDONLY | OpenFlags());
      if (in < 0) error = errno;
      unsigned long long copied = 0;
      std::vector<char> chunk(1 << 16);
      while (!error) {
        auto n = ReadSome(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        copied += static_cast<unsigned long long>(n);
        error = WriteAll(fd, chunk.data(), static_cast<size_t>(n));
      }
      if (in >= 0) CloseFile(in);
      if (!error && copied != f->size_) error = EIO;
    }
    // Closing can report a late write error, so it is checked; standard output stays open for the
    // rest of the program.
    if (own && CloseFile(fd) != 0 && !error) error = errno;
    // A closed pipe on standard output is the reader's choice, not a fault.
    if (!own && error == EPIPE) error = 0;
    if (error) fail(*f, error);
    f->Discard();
  }
  for (OutputFile* f : outputs) {
    if (!f->staged_ || f->kind_ != OutputFile::Kind::kRegular) continue;
    // The temporary file is still the one written, whole.
    struct stat st {};
#if defined(_WIN32)
    int seen = stat(f->temp_.c_str(), &st);
#else
    // lstat describes a symlink itself, so a link found in place of the temporary file fails the
    // S_ISREG test below.
    int seen = lstat(f->temp_.c_str(), &st);
#endif
    if (seen != 0) fail(*f, errno);
    if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) != f->size_) fail(*f, EIO);
    std::error_code ec;
    fs::rename(f->temp_, f->target_, ec);
    if (ec) fail(*f, ec.value());
    // Cleared so that a later failure in this loop, or the destructor, does not try to remove a
    // file that has become the target.
    f->temp_.clear();
    f->staged_ = false;
#if !defined(_WIN32)
    // The rename itself survives a power cut.
    int dir = open(FolderOf(f->target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced by now, so a folder that cannot be opened or synced is not
    // treated as a failure.
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
#endif
  }
}
