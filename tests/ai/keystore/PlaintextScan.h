#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Where a secret shows up in the clear: files, and the command lines and
// environments of processes. Read with plain POSIX calls so the scan needs
// nothing of the code it checks.
namespace testing_support
{
namespace detail
{
    inline bool bytesContain (const std::string& haystack, const std::string& needle)
    {
        return haystack.find (needle) != std::string::npos;
    }

    // Reads in blocks, keeping the last needle-length bytes of one block in
    // front of the next so a match across a block boundary is found.
    inline bool fileContains (const std::string& path, const std::string& needle)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        std::string window;
        std::vector<char> block (1 << 20);
        bool found = false;
        for (;;)
        {
            const auto n = ::read (fd, block.data(), block.size());
            if (n <= 0)
                break;
            window.append (block.data(), (size_t) n);
            if (bytesContain (window, needle))
            {
                found = true;
                break;
            }
            if (window.size() >= needle.size())
                window.erase (0, window.size() - (needle.size() - 1));
        }
        ::close (fd);
        return found;
    }

    inline std::string wholeFile (const std::string& path)
    {
        std::string text;
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;
        char block[4096];
        for (ssize_t n; (n = ::read (fd, block, sizeof (block))) > 0;)
            text.append (block, (size_t) n);
        ::close (fd);
        return text;
    }
} // namespace detail

// Every regular file below `root` whose bytes contain `needle`, among those
// whose contents or status changed at `since` or later. Links are not
// followed; folders that cannot be read are passed over.
inline std::vector<std::string> filesContaining (const std::string& root, const std::string& needle, time_t since = 0)
{
    std::vector<std::string> found, pending { root };
    while (! pending.empty())
    {
        const auto folder = pending.back();
        pending.pop_back();
        auto* dir = ::opendir (folder.c_str());
        if (dir == nullptr)
            continue;
        while (const auto* entry = ::readdir (dir))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;
            const auto path = folder + "/" + entry->d_name;
            struct stat info {};
            if (::lstat (path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR (info.st_mode))
                pending.push_back (path);
            else if (S_ISREG (info.st_mode) && std::max (info.st_mtime, info.st_ctime) >= since
                     && detail::fileContains (path, needle))
                found.push_back (path);
        }
        ::closedir (dir);
    }
    return found;
}

// "<pid> cmdline" or "<pid> environ" for every running process whose
// command line or environment holds `needle`.
inline std::vector<std::string> processesExposing (const std::string& needle)
{
    std::vector<std::string> found;
    auto* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return { "/proc cannot be read" };
    while (const auto* entry = ::readdir (proc))
    {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        for (const auto* part : { "cmdline", "environ" })
            if (detail::bytesContain (detail::wholeFile ("/proc/" + pid + "/" + part), needle))
                found.push_back (pid + " " + part);
    }
    ::closedir (proc);
    return found;
}
} // namespace testing_support
