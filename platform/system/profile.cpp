#include "platform/system/profile.h"

#include "platform/system/known_folders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace sys {
namespace {

std::string Trim(const std::string& text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isBlank);
    auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isBlank).base();
    return std::string(begin, end);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string ResolvePath(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos) {
        std::string path = fileName;
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    return WindowsFolder() + "/" + fileName;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string> KeyOf(const std::string& line) {
    const auto eq = line.find('=');
    const std::string t = Trim(line);
    if (eq == std::string::npos || t.empty() || t.front() == ';')
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

std::string ValueOf(const std::string& line) {
    std::string value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Writes next to the file, then renames over it, so a failed write never leaves a
// half-written settings file.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& line : lines)
            out << line << "\r\n";
        out.flush();
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

} // namespace

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& fileName) {
    bool inSection = false;
    for (const auto& line : ReadLines(ResolvePath(fileName))) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            if (auto k = KeyOf(line); k && SameName(*k, key))
                return ValueOf(line);
        }
    }
    return defaultValue;
}

int ParseProfileInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
    } else {
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int>(negative ? 0u - value : value);
}

} // namespace sys

unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const char* fileName) {
    if (!buffer || size == 0)
        return 0;
    const std::string value =
        section && key && fileName
            ? sys::ReadProfileString(section, key, defaultValue ? defaultValue : "", fileName)
            : std::string(defaultValue ? defaultValue : "");
    const size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<unsigned>(n);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName) {
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    static const std::string kMissing("\x01missing");
    const std::string value = sys::ReadProfileString(section, key, kMissing, fileName);
    return static_cast<UINT>(value == kMissing ? defaultValue : sys::ParseProfileInt(value));
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    if (!section || !fileName)
        return false;
    const std::string path = sys::ResolvePath(fileName);
    std::vector<std::string> lines = sys::ReadLines(path);

    // The section's header line and the end of its body (the next header or the end).
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size() && header == lines.size(); ++i)
        if (auto name = sys::SectionOf(lines[i]); name && sys::SameName(*name, section))
            header = i;
    size_t end = header;
    if (header < lines.size())
        for (end = header + 1; end < lines.size() && !sys::SectionOf(lines[end]); ++end) {
        }

    if (!key) {
        if (header < lines.size())
            lines.erase(lines.begin() + static_cast<long>(header),
                        lines.begin() + static_cast<long>(end));
        return sys::WriteLines(path, lines);
    }
    if (header == lines.size()) {
        if (!value)
            return true;
        lines.push_back("[" + std::string(section) + "]");
        header = lines.size() - 1;
        end = lines.size();
    }
    for (size_t i = header + 1; i < end; ++i) {
        if (auto k = sys::KeyOf(lines[i]); k && sys::SameName(*k, key)) {
            if (value)
                lines[i] = std::string(key) + "=" + value;
            else
                lines.erase(lines.begin() + static_cast<long>(i));
            return sys::WriteLines(path, lines);
        }
    }
    if (value) {
        // After the section's last non-blank line, so a blank separator stays in place.
        size_t at = end;
        while (at > header + 1 && sys::Trim(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + static_cast<long>(at), std::string(key) + "=" + value);
    }
    return sys::WriteLines(path, lines);
}
