#ifndef QUENVAR_CORE_OUTPUTFILES_H
#define QUENVAR_CORE_OUTPUTFILES_H

#include <string>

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
// noted, and forgets them. Raises std::runtime_error naming a file that
// cannot be renamed.
void CommitPartialFiles();

// Forgets the noted files and leaves them under their partial names.
void ForgetPartialFiles();

// ": <the system's text for the error number>", or "" for 0.
std::string SystemReason(int errorNumber);

}  // namespace Morvek

#endif
