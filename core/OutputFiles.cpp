#include "core/OutputFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

namespace Morvek {

namespace {

struct NotedFile {
    std::string name;                 // the final name as the run gave it
    std::filesystem::path finalPath;  // absolute, so that a later change of folder does not matter
};

// The files noted since the last commit or reset, in the order noted.
std::vector<NotedFile>& Noted()
{
    static std::vector<NotedFile>* files = new std::vector<NotedFile>;
    return *files;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::runtime_error CommitError(const NotedFile& file, const char* what, int reason)
{
    return std::runtime_error("error " + std::string(what) + " output file " +
                              Quoted(PartialName(file.name)) + SystemReason(reason));
}

std::string RenameError(const NotedFile& file, int reason)
{
    return "error renaming output file " + Quoted(PartialName(file.name)) + " to " +
           Quoted(file.name) + SystemReason(reason);
}

// A partial file that can be committed is a regular file of this run, not a
// link planted under its name, and its bytes are on disk before it takes
// the final name; no folder stands under the final name.
void PrepareCommit(const NotedFile& file)
{
    const std::string partial = PartialName(file.finalPath.string());
    const int descriptor = open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw CommitError(file, "committing", errno);
    struct stat status;
    int reason = 0;
    bool regular = true;
    if (fstat(descriptor, &status) != 0)
        reason = errno;
    else if (!S_ISREG(status.st_mode))
        regular = false;
    else if (fsync(descriptor) != 0)
        reason = errno;
    close(descriptor);
    if (!regular)
        throw std::runtime_error("error committing output file " + Quoted(PartialName(file.name)) +
                                 ": not a regular file");
    if (reason != 0)
        throw CommitError(file, "syncing", reason);
    struct stat target;
    if (lstat(file.finalPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        throw std::runtime_error(RenameError(file, EISDIR));
}

// Holds the signals that end a run (SIGTERM, SIGINT, SIGHUP, SIGQUIT) while
// it lives: one that arrives meanwhile stays pending and takes effect when
// the hold ends, so that the renames between are done all or none.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &kept_);
    }
    ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &kept_, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t kept_;
};

// Syncs a folder, so that the names given in it are on disk.
void SyncFolder(const std::filesystem::path& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    const int reason = errno;
    close(descriptor);
    if (!synced)
        throw std::runtime_error("error syncing the output folder " + Quoted(folder.string()) +
                                 SystemReason(reason));
}

// A file the run reads: its name in the run's folder and the file it names.
struct RunInput {
    std::string name;
    std::string role;
    dev_t device;
    ino_t inode;
};

std::vector<RunInput>& Inputs()
{
    static std::vector<RunInput>* inputs = new std::vector<RunInput>;
    return *inputs;
}

std::string NormalName(const std::string& name)
{
    return std::filesystem::path(name).lexically_normal().string();
}

std::string NameList(const std::vector<NotedFile>& files, std::size_t from, std::size_t to)
{
    std::string list;
    for (std::size_t k = from; k < to; ++k)
        list += (k > from ? ", " : "") + files[k].name;
    return list;
}

}  // namespace

std::string PartialName(const std::string& finalName) { return finalName + ".partial"; }

bool NotePartialFile(const std::string& finalName)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(finalName, error);
    if (error)
        path = finalName;
    for (const NotedFile& file : Noted())
        if (file.finalPath == path)
            return false;
    Noted().push_back({finalName, path});
    return true;
}

std::vector<std::string> CommitPartialFiles()
{
    std::vector<NotedFile> files;
    files.swap(Noted());
    for (const NotedFile& file : files)
        PrepareCommit(file);
    std::set<std::filesystem::path> folders;
    {
        // A signal between two renames would leave the folder with files of
        // this run beside files of the last good one.
        TerminationSignalsHeld held;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const NotedFile& file = files[k];
            const std::string partial = PartialName(file.finalPath.string());
            if (std::rename(partial.c_str(), file.finalPath.c_str()) != 0) {
                std::string message = RenameError(file, errno);
                if (k > 0)
                    message += "; the commit stopped part way: " + NameList(files, 0, k) +
                               " hold this run's output, " + NameList(files, k, files.size()) +
                               " the last good run's (this run's under the .partial names)";
                throw std::runtime_error(message);
            }
            folders.insert(file.finalPath.parent_path());
        }
    }
    for (const std::filesystem::path& folder : folders)
        SyncFolder(folder);
    std::vector<std::string> names;
    for (const NotedFile& file : files)
        names.push_back(file.name);
    return names;
}

void ForgetPartialFiles() { Noted().clear(); }

void NoteRunInput(const std::string& name, const std::string& role)
{
    // The file itself, as the input reads it: through a link.
    struct stat status;
    if (stat(name.c_str(), &status) != 0)
        return;
    Inputs().push_back({NormalName(name), role, status.st_dev, status.st_ino});
}

void ForgetRunInputs() { Inputs().clear(); }

void RefuseOutputOverInput(const std::string& name, const std::string& what)
{
    const auto refuse = [&what](const RunInput& input, const std::string& alias) {
        throw std::invalid_argument(what + " would replace the " + input.role + " " + input.name +
                                    alias + ", which this run reads: a run writes nothing over "
                                            "its own input (give the data set another name)");
    };
    const std::string normal = NormalName(name);
    for (const RunInput& input : Inputs())
        if (input.name == normal)
            refuse(input, "");
    // The name itself, not a link's target: the writers replace a link.
    struct stat status;
    if (Inputs().empty() || lstat(name.c_str(), &status) != 0)
        return;
    for (const RunInput& input : Inputs())
        if (input.device == status.st_dev && input.inode == status.st_ino)
            refuse(input, " (" + normal + " is another name of it)");
}

std::string SystemReason(int errorNumber)
{
    if (errorNumber == 0)
        return std::string();
    std::string reason = ": " + std::string(std::strerror(errorNumber));
    // A write beyond the process's file size limit fails so (the program
    // ignores SIGXFSZ); the limit, not the file system, is then the cause.
    struct rlimit limit;
    if (errorNumber == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        reason += " (the file size limit of the process, " + std::to_string(limit.rlim_cur) +
                  " bytes, was reached: see ulimit -f)";
    return reason;
}

int CreateOutputFile(const std::string& name)
{
    // Only a file or a link under the name is removed; a folder, a device or
    // a FIFO stays, and the creation fails on it.
    struct stat existing;
    if (lstat(name.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if ((S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) && unlink(name.c_str()) != 0 &&
            errno != ENOENT)
            return -1;
    }
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int OpenOutputFileToAppend(const std::string& name)
{
    const int descriptor =
        open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

FileRead ReadRegularFile(const std::string& name, std::string& text, std::size_t limit)
{
    // Opening without blocking: a FIFO with no writer would block the open.
    const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        const int reason = errno;
        close(descriptor);
        errno = reason;
        return FileRead::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        return FileRead::NotRegular;
    }
    text.clear();
    if (status.st_size > 0 && static_cast<std::uintmax_t>(status.st_size) > limit) {
        close(descriptor);
        return FileRead::TooLarge;
    }
    char buffer[1 << 16];
    for (;;) {
        // One byte beyond the limit tells a file that grew past it.
        const std::size_t room = limit - text.size();
        const std::size_t wanted = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t n = read(descriptor, buffer, wanted);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int reason = errno;
            close(descriptor);
            errno = reason;
            return FileRead::Failed;
        }
        if (static_cast<std::size_t>(n) > limit - text.size()) {
            text.clear();
            close(descriptor);
            return FileRead::TooLarge;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(descriptor);
    return FileRead::Read;
}

FileRead ReadFileHead(const std::string& name, std::string& text, std::size_t count)
{
    text.clear();
    // Without blocking (a FIFO), and not through a link.
    const int descriptor =
        open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return FileRead::NotRegular;
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    }
    struct stat status;
    FileRead result = FileRead::Read;
    if (fstat(descriptor, &status) != 0)
        result = FileRead::Failed;
    else if (!S_ISREG(status.st_mode))
        result = FileRead::NotRegular;
    char buffer[512];
    while (result == FileRead::Read && text.size() < count) {
        const std::size_t wanted = std::min(sizeof buffer, count - text.size());
        const ssize_t n = read(descriptor, buffer, wanted);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                result = FileRead::Failed;
            continue;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    const int reason = errno;
    close(descriptor);
    errno = reason;
    return result;
}

}  // namespace Morvek
