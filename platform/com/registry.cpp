// The registry file holds one section per key, named by the key's full path, and one line
// per value; strings are quoted, with \\ \" \n \r \t and \xHH escapes:
//
//     [CLSID\{731C6E75-2B13-4C5F-9FDC-AE91C059419E}\InprocServer32]
//     @="/usr/lib/quenlo/libvelmora.so"
//     "ThreadingModel"="Both"
//
// "@" is the default value. Keys are listed parents first, in the order they were created.
// Changes are made under an exclusive flock on "<file>.lock" (read, change, write), and
// the new file replaces the old one by rename, so readers never need the lock and a crash
// leaves either the old or the new registry in place.
#include "platform/com/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

namespace com::registry {

namespace {

// One key of the tree the file is read into. Children are held by pointer so that a Key keeps its
// address when the vector it sits in grows; Parse relies on this while it fills a section.
struct Key {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values; // in the order they were set
    std::vector<std::unique_ptr<Key>> children;              // in the order they were created
};

void Complain(const std::string& message) {
    std::fprintf(stderr, "quenlo registry: %s\n", message.c_str());
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Key and value names match without regard to case for A to Z only; other bytes, UTF-8 sequences
// among them, must be identical.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool IsControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// The parts of a key path; an empty path is the root. Null when a part is empty or holds a
// control character.
std::optional<std::vector<std::string>> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || std::any_of(part.begin(), part.end(), IsControl))
            return std::nullopt;
        parts.emplace_back(part);
        if (end == path.size())
            return parts;
        start = end + 1;
    }
}

Key* Child(Key& key, std::string_view name) {
    for (auto& child : key.children)
        if (EqualNoCase(child->name, name))
            return child.get();
    return nullptr;
}

Key* Find(Key& root, const std::vector<std::string>& parts) {
    Key* key = &root;
    for (const auto& part : parts)
        if ((key = Child(*key, part)) == nullptr)
            return nullptr;
    return key;
}

// Creates the missing ancestors on the way. A key that exists keeps the spelling it was created
// with, even when the path differs in case.
Key& FindOrCreate(Key& root, const std::vector<std::string>& parts) {
    Key* key = &root;
    for (const auto& part : parts) {
        Key* child = Child(*key, part);
        if (child == nullptr) {
            key->children.push_back(std::make_unique<Key>());
            child = key->children.back().get();
            child->name = part;
        }
        key = child;
    }
    return *key;
}

std::pair<std::string, std::string>* FindValue(Key& key, std::string_view name) {
    for (auto& value : key.values)
        if (EqualNoCase(value.first, name))
            return &value;
    return nullptr;
}

// ---- text form ----

std::string Quote(std::string_view text) {
    // Escaping line breaks keeps each value on one line, which Parse needs because it reads the
    // file line by line.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(c)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads a quoted string starting at line[pos]; leaves pos after the closing quote.
std::optional<std::string> Unquote(std::string_view line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos == line.size())
            return std::nullopt;
        switch (line[pos]) {
        case '\\':
        case '"':
            out += line[pos];
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // pos is on the x, so both digits exist only if pos + 2 is still inside the line. For
            // \x1F they give 1 * 16 + 15 = 31, and pos ends on the second digit for the loop to
            // step over.
            if (pos + 2 >= line.size())
                return std::nullopt;
            const int high = HexDigit(line[pos + 1]);
            const int low = HexDigit(line[pos + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            pos += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SkipSpaces(std::string_view line, size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
}

void Write(std::ostream& out, const Key& key, const std::string& path) {
    out << '\n' << '[' << path << "]\n";
    // The default value has an empty name and is written as @; Parse leaves the name empty when it
    // meets one.
    for (const auto& [name, value] : key.values)
        out << (name.empty() ? std::string("@") : Quote(name)) << '=' << Quote(value) << '\n';
    for (const auto& child : key.children)
        Write(out, *child, path + '\\' + child->name);
}

std::string Format(const Key& root) {
    std::ostringstream out;
    out << "; Quenlo component registry: keys under HKEY_CLASSES_ROOT\n";
    // The root gets no section of its own, so a value placed on it would be lost; SetValue refuses
    // an empty path.
    for (const auto& child : root.children)
        Write(out, *child, child->name);
    return out.str();
}

// Stops at the first bad line with its number in error. The tree then holds what came before that
// line, so a caller has to discard it, as Modify and Read do.
bool Parse(const std::string& text, Key& root, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    Key* section = nullptr;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string_view line = raw;
        // Takes off the carriage return of CRLF files along with trailing blanks. Blanks inside a
        // value are unaffected, as the closing quote stands after them.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        size_t pos = 0;
        SkipSpaces(line, pos);
        line.remove_prefix(pos);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        auto bad = [&](const char* what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (line[0] == '[') {
            if (line.back() != ']')
                return bad("section without ']'");
            // The two bracket tests guarantee at least two characters here; [] leaves an empty
            // path, which the next test refuses.
            auto parts = SplitPath(line.substr(1, line.size() - 2));
            if (!parts || parts->empty())
                return bad("invalid key path");
            section = &FindOrCreate(root, *parts);
            continue;
        }
        if (section == nullptr)
            return bad("value outside of a key");
        pos = 0;
        std::string name;
        if (line[0] == '@') {
            pos = 1;
        } else {
            auto quoted = Unquote(line, pos);
            if (!quoted)
                return bad("invalid value name");
            name = std::move(*quoted);
        }
        SkipSpaces(line, pos);
        if (pos >= line.size() || line[pos] != '=')
            return bad("expected '='");
        ++pos;
        SkipSpaces(line, pos);
        auto value = Unquote(line, pos);
        if (!value || pos != line.size())
            return bad("invalid value");
        // When a name is repeated the last value wins but keeps the first one's place.
        if (auto* existing = FindValue(*section, name))
            existing->second = std::move(*value);
        else
            section->values.emplace_back(std::move(name), std::move(*value));
    }
    return true;
}

// ---- the file ----

// A missing file is an empty registry.
bool Load(const std::string& path, Key& root, std::string& error) {
    if (path.empty()) {
        error = "no registry file: set QUENLO_REGISTRY or HOME";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!Parse(text, root, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// write may take fewer bytes than offered, so the rest is offered again from done on. An answer of
// 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a temporary file beside the registry and renames it over the registry.
bool Save(const std::string& path, const Key& root, std::string& error) {
    const std::string data = Format(root);
    static std::atomic<unsigned> serial{0};
    // The temporary file sits in the same folder because rename cannot cross file systems. Process
    // id and serial keep the names of concurrent writers apart, and O_EXCL refuses a leftover of
    // the same name instead of writing into it.
    const std::string temp =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    // The replacement is a new file, so it is given the permission bits of the old one; without an
    // old one, 0644 less the umask stands.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    // Flushed before the rename, so that a crash cannot leave the registry's name on a file whose
    // data never reached the disk.
    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. A failure here is not
    // reported, since the new file is already in place. A bare file name has no folder part, hence
    // the dot.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The file that changes are written to: through a symbolic link to its target, so that
// the rename replaces the target rather than the link.
std::string WritePath(const std::string& path) {
    std::filesystem::path file = path;
    std::error_code ec;
    // The limit ends a cycle of links. A plain or missing file, or an empty path, passes through
    // unchanged.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(file, ec); ++hops) {
        const auto target = std::filesystem::read_symlink(file, ec);
        if (ec)
            break;
        // A relative target counts from the link's folder: /a/r.ini pointing to ../b/r.ini becomes
        // /a/../b/r.ini.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file.string();
}

// Holds an exclusive flock from construction to destruction. The lock belongs to the opened file,
// so two FileLocks exclude each other even within one process, and closing the descriptor releases
// it. The lock file stays on disk. Check Held before relying on it.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = path + ": " + std::strerror(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = path + ": " + std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Reads the registry, lets `change` edit it, and writes it back if `change` says it
// changed something. Gives what `change` answered, or false when the file could not be
// read or written.
template <typename Change> bool Modify(Change change) {
    // Links are resolved first, so that writers coming through different links to one file meet at
    // the same lock.
    const std::string path = WritePath(FilePath());
    if (path.empty()) {
        Complain("no registry file: set QUENLO_REGISTRY or HOME");
        return false;
    }
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    // Taken before the read and kept until after the save; a read outside the lock could miss
    // another writer's change and then write over it.
    FileLock lock(path + ".lock");
    if (!lock.Held()) {
        Complain(lock.Error());
        return false;
    }
    // Parsed afresh rather than taken from Read, whose tree is shared with readers.
    Key root;
    std::string error;
    if (!Load(path, root, error)) {
        // Never write over a file that could not be read: it would lose what it holds.
        Complain(error);
        return false;
    }
    bool changed = false;
    // The callback tells through changed whether to save and through its result what to answer. An
    // edit that alters nothing, such as setting the value already there, leaves the file alone,
    // and with it the readers' cache.
    const bool result = change(root, changed);
    if (changed && !Save(path, root, error)) {
        Complain(error);
        return false;
    }
    return result;
}

// Every object creation reads the registry: the last file read is kept while it stays
// the same file with the same size and time (every write replaces the file).
struct ReadCache {
    std::mutex lock;
    bool valid = false;
    std::string path;
    struct stat info {};
    std::shared_ptr<Key> root;
};

// Save puts a new file in place, which normally shows in the inode; size and the time to the
// nanosecond also reveal edits made in place.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Shared and never changed: a later change replaces the file, and with it the cache.
std::shared_ptr<Key> Read() {
    static ReadCache cache;
    const std::string path = FilePath();
    struct stat info {};
    // Taken before the file is read. If a writer replaces it in between, the cache pairs the old
    // details with the new content, and the next call sees a mismatch and reads again.
    const bool exists = ::stat(path.c_str(), &info) == 0;
    std::lock_guard guard(cache.lock);
    if (exists && cache.valid && cache.path == path && SameFile(cache.info, info)) {
        return cache.root;
    }
    auto root = std::make_shared<Key>();
    std::string error;
    if (!Load(path, *root, error)) {
        Complain(error);
        return nullptr;
    }
    // A missing file is not cached, so each call looks for it again until it exists.
    cache.valid = exists;
    cache.path = path;
    cache.info = info;
    cache.root = root;
    return root;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

} // namespace

// Looks at the environment on each call, QUENLO_REGISTRY before XDG_DATA_HOME before the home
// folder, so the path can change between calls and the cache has to compare it too. Empty when no
// home folder is found.
std::string FilePath() {
    if (const char* file = std::getenv("QUENLO_REGISTRY"); file && *file)
        return file;
    std::string data;
    // Relative XDG folders are ignored, as the base directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        data = home + "/.local/share";
    }
    return data + "/quenlo/registry.ini";
}

// An empty name sets the default value. False for an empty or malformed key path, or when Modify
// fails.
bool SetValue(const std::string& key, const std::string& name, const std::string& value) {
    auto parts = SplitPath(key);
    if (!parts || parts->empty())
        return false;
    return Modify([&](Key& root, bool& changed) {
        Key* existing = Find(root, *parts);
        Key& target = existing ? *existing : FindOrCreate(root, *parts);
        auto* slot = FindValue(target, name);
        changed = existing == nullptr || slot == nullptr || slot->second != value;
        if (slot)
            slot->second = value;
        else
            target.values.emplace_back(name, value);
        return true;
    });
}

// Nothing comes back for a missing key or value, a malformed path and an unreadable registry
// alike; a stored empty string comes back as a string.
std::optional<std::string> GetValue(const std::string& key, const std::string& name) {
    auto parts = SplitPath(key);
    if (!parts || parts->empty())
        return std::nullopt;
    auto root = Read();
    if (!root)
        return std::nullopt;
    Key* found = Find(*root, *parts);
    if (found == nullptr)
        return std::nullopt;
    auto* slot = FindValue(*found, name);
    return slot ? std::optional<std::string>(slot->second) : std::nullopt;
}

// An empty path names the root, which exists whenever the registry can be read, a missing file
// included.
bool KeyExists(const std::string& key) {
    auto parts = SplitPath(key);
    if (!parts)
        return false;
    auto root = Read();
    return root && Find(*root, *parts) != nullptr;
}

// Direct children only, in creation order; an empty path lists the top-level keys. An empty result
// may also mean a missing key or a failed read.
std::vector<std::string> SubKeys(const std::string& key) {
    std::vector<std::string> names;
    auto parts = SplitPath(key);
    auto root = parts ? Read() : nullptr;
    if (!root)
        return names;
    if (Key* found = Find(*root, *parts))
        for (const auto& child : found->children)
            names.push_back(child->name);
    return names;
}

bool DeleteKey(const std::string& key) {
    auto parts = SplitPath(key);
    if (!parts || parts->empty())
        return false;
    return Modify([&](Key& root, bool& changed) {
        // All parts but the last: CLSID for CLSID\{X}, and none for a top-level key, for which
        // Find gives the root.
        const std::vector<std::string> parentParts(parts->begin(), parts->end() - 1);
        Key* parent = Find(root, parentParts);
        if (parent == nullptr)
            return false;
        auto& siblings = parent->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) {
            return EqualNoCase(child->name, parts->back());
        });
        if (it == siblings.end())
            return false;
        // The key owns its children, so the whole subtree goes with it.
        siblings.erase(it);
        changed = true;
        return true;
    });
}

bool DeleteValue(const std::string& key, const std::string& name) {
    auto parts = SplitPath(key);
    if (!parts || parts->empty())
        return false;
    return Modify([&](Key& root, bool& changed) {
        Key* found = Find(root, *parts);
        if (found == nullptr)
            return false;
        auto& values = found->values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const auto& value) { return EqualNoCase(value.first, name); });
        if (it == values.end())
            return false;
        // The key stays, even when this was its last value.
        values.erase(it);
        changed = true;
        return true;
    });
}

} // namespace com::registry
