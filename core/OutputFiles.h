#ifndef QUENVAR_CORE_OUTPUTFILES_H
#define QUENVAR_CORE_OUTPUTFILES_H

#include <cstddef>
#include <string>
#include <vector>

namespace Morvek {

// The files a run writes (the results file and the graph files) are written
// beside their final names, under the final name followed by ".partial", and
// take their final names only when the run has ended well. An earlier
// complete file therefore stays until the new one is complete, and a run
// that fails or is killed leaves its output under names that say so.

// The name a file is written under until the run has ended well.
std::string PartialName(const std::string& finalName);

// Notes that this run writes the file under its partial name; true the
// first time the file is noted since the last commit or reset.
bool NotePartialFile(const std::string& finalName);

// Gives every noted file its final name, in the order in which they were
// noted (the results file is noted when it is closed, after the graph files,
// so it takes its name last), and forgets them. Every partial file is first
// checked (a regular file, and no folder under its final name) and synced to
// disk, so that a file that cannot be committed stops the commit before any
// file is renamed; the folder is synced after the renames. Raises
// std::runtime_error naming a file that cannot be committed; when a rename
// fails after others went well, the message names the files already renamed.
// The signals that end a run are held during the renames and take effect
// after them, so that the files of a run are all committed or none.
// Gives the final names of the committed files, as they were noted.
std::vector<std::string> CommitPartialFiles();

// Forgets the noted files and leaves them under their partial names.
void ForgetPartialFiles();

// The files a run reads (its data file and side files) are noted when the
// run starts; no output of the run may take the place of one of them.

// Notes the file under the name, when there is one, as a file the run
// reads; the role names it in messages ("data file", "side file").
void NoteRunInput(const std::string& name, const std::string& role);

// Forgets the noted inputs.
void ForgetRunInputs();

// Raises std::invalid_argument when writing the output file under the name
// would replace a file the run reads: the same name in the run's folder, or
// another name of the same file (a hard link, a name that a case-blind file
// system takes for it, a data file name that is a link to it). The message
// starts with what, which names the output with its name ("the graph file
// S11.dat of port 0").
void RefuseOutputOverInput(const std::string& name, const std::string& what);

// ": <the system's text for the error number>", or "" for 0; for a file
// too large, also the process's file size limit when it has one.
std::string SystemReason(int errorNumber);

// Makes a new file under the name for writing and returns its descriptor
// (close-on-exec), or -1 with errno set. A file or a symbolic link under the
// name is removed first and the file is created exclusively, so that neither
// a link planted under the name nor a file that another process holds open
// is written through. Any other entry under the name (a folder, a device, a
// FIFO) is left alone and the creation fails (EISDIR, EEXIST).
int CreateOutputFile(const std::string& name);

// Opens a regular file to append to it, without following a symbolic link;
// the descriptor, or -1 with errno set.
int OpenOutputFileToAppend(const std::string& name);

// Writes all the bytes to the descriptor; false with errno set on failure.
bool WriteAll(int descriptor, const char* bytes, std::size_t count);

// The outcome of reading a whole file.
enum class FileRead { Read, Missing, NotRegular, Failed, TooLarge };

// Reads the whole file into text when it is a regular file. A FIFO, a device
// or a folder is not read (it could block or never end): NotRegular. errno
// tells why when the result is Missing or Failed. A file that holds more
// than limit bytes is not read beyond them: TooLarge, text left empty.
FileRead ReadRegularFile(const std::string& name, std::string& text,
                         std::size_t limit = static_cast<std::size_t>(-1));

// Reads at most count bytes from the start of the regular file (not through
// a symbolic link) into text, whatever the file's size: Read, also when the
// file is shorter; NotRegular for a link, a folder, a FIFO or a device;
// Missing or Failed with errno set.
FileRead ReadFileHead(const std::string& name, std::string& text, std::size_t count);

}  // namespace Morvek

#endif
