#include "core/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

void CommitPartialFiles()
{
    std::vector<NotedFile> files;
    files.swap(Noted());
    for (const NotedFile& file : files) {
        const std::string partial = PartialName(file.finalPath.string());
        if (std::rename(partial.c_str(), file.finalPath.c_str()) != 0)
            throw std::runtime_error("error renaming output file:/" + PartialName(file.name) +
                                     "/ to /" + file.name + "/" + SystemReason(errno));
    }
}

void ForgetPartialFiles() { Noted().clear(); }

std::string SystemReason(int errorNumber)
{
    return errorNumber == 0 ? std::string() : ": " + std::string(std::strerror(errorNumber));
}

}  // namespace Morvek
