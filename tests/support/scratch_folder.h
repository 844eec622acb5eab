// A fresh temporary folder for a test, removed with everything in it at the
// end, and small helpers to read, write and list files there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            path_ = buf.data();
    }
    ~ScratchFolder()
    {
        if (!path_.empty())
            removeall(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Every name in the folder with a short fingerprint of its content: the
    // size and a hash, or "<folder>" / "<special>" (short, so that a failing comparison
    // stays readable).
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const std::string& name : names()) {
            struct stat st;
            const std::string full = path_ + "/" + name;
            if (lstat(full.c_str(), &st) != 0)
                out[name] = "<gone>";
            else if (S_ISDIR(st.st_mode))
                out[name] = "<folder>";
            else if (!S_ISREG(st.st_mode))
                out[name] = "<special>"; // a pipe or a link: never read (a pipe would wait)
            else
                out[name] = fingerprint(readall(full));
        }
        return out;
    }

    // Everything about the folder that a writer could have changed, for tests
    // that must show that nothing was: every name (subfolders included), its
    // file type and permission bits, a regular file's bytes (as a
    // fingerprint), a link's target and a device's numbers. Follows no link
    // and opens nothing but regular files, so a pipe or a device is only
    // looked at.
    std::map<std::string, std::string> fullsnapshot() const { return folderstate(path_); }

    static std::map<std::string, std::string> folderstate(const std::string& dir)
    {
        std::map<std::string, std::string> out;
        addfolderstate(dir, "", out);
        return out;
    }

    static std::string fingerprint(const std::string& content)
    {
        std::uint64_t h = 1469598103934665603ULL; // FNV-1a
        for (unsigned char c : content)
            h = (h ^ c) * 1099511628211ULL;
        return std::to_string(content.size()) + " bytes, " + std::to_string(h);
    }

    std::vector<std::string> names() const { return listnames(path_); }

    static std::vector<std::string> listnames(const std::string& dir)
    {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    out.push_back(name);
            }
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string readall(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeall(const std::string& file, const std::string& content)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

private:
    static void addfolderstate(const std::string& dir, const std::string& prefix,
                               std::map<std::string, std::string>& out)
    {
        for (const std::string& name : listnames(dir)) {
            const std::string full = dir + "/" + name;
            struct stat st;
            if (lstat(full.c_str(), &st) != 0) {
                out[prefix + name] = "<gone>";
                continue;
            }
            char mode[32];
            std::snprintf(mode, sizeof mode, "mode %06o", static_cast<unsigned>(st.st_mode));
            std::string state = mode;
            if (S_ISREG(st.st_mode)) {
                state += ", " + fingerprint(readall(full));
            } else if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = readlink(full.c_str(), target, sizeof target);
                state += " -> " + (n >= 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?"));
            } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
                state += ", device " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
            }
            out[prefix + name] = state;
            if (S_ISDIR(st.st_mode))
                addfolderstate(full, prefix + name + "/", out);
        }
    }

    static void removeall(const std::string& dir)
    {
        for (const std::string& name : listnames(dir)) {
            const std::string full = dir + "/" + name;
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                removeall(full);
            } else {
                ::remove(full.c_str());
            }
        }
        ::remove(dir.c_str());
    }

    std::string path_;
};
