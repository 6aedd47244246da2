#pragma once

#include <iconv.h>

#include <string>

// The names extraction gives what it writes: UTF-8, as the file system and
// the desktop take names. A name the archive marks UTF-8, or that is valid
// UTF-8 where the format has no mark, stays as it is; any other is taken as
// GBK (CP936), as Chinese Windows writes names, and converted; bytes that do
// not convert stay as stored. '/' is never part of a GBK character, so the
// folders of a name stay where they were.
class FileNames
{
public:
    // Loads the converter: before the sandbox, which leaves no file to load
    // it from.
    FileNames();
    FileNames(const FileNames &) = delete;
    FileNames &operator=(const FileNames &) = delete;
    ~FileNames();

    // `mark` as in the protocol's entry line.
    std::string convert(const std::string &stored, char mark) const;

private:
    iconv_t m_gbk;
};
