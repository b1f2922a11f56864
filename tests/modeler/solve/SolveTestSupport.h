/*
 * Text-file helpers for tests that check output files: one reads a whole file, one probes whether
 * a file opens, one replaces its content. Reading and writing use binary mode, so newlines compare
 * byte for byte.
 */
#ifndef QUENVAR_TESTS_MODELER_SOLVE_SOLVETESTSUPPORT_H
#define QUENVAR_TESTS_MODELER_SOLVE_SOLVETESTSUPPORT_H

#include <fstream>
#include <sstream>
#include <string>

// Whole content of a text file; empty when it cannot be read.
inline std::string ReadFile(const std::string& name)
{
    std::ifstream file(name.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& name)
{
    std::ifstream file(name.c_str());
    return file.good();
}

inline void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream file(name.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
}

#endif
