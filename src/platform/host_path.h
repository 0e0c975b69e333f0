// Mapping of DOS paths to host paths.
//
// Everything above the platform layer speaks DOS paths (drive letters, backslashes,
// case-blind names). host_path turns one into the path of the host file system at the
// moment a file is opened or looked up; nowhere else is a path converted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tx {

// Maps a DOS path to a host path:
//  - every '\' becomes '/';
//  - a drive prefix "X:" becomes the value of the environment variable TX_DRIVE_X
//    (X upper-cased) when that is set, and is dropped otherwise;
//  - each component that does not exist with its exact spelling is replaced by an
//    existing entry of its directory that matches it without regard to case; a component
//    with no such match (a file about to be created) keeps its spelling, as do all after it.
// Never fails; an empty path maps to an empty path.
std::string host_path(std::string_view dos_path);

// The folder of a host path: what stands before its last '/' ("/" for a name right under
// the root, "." for a bare name). The one place a host path is split.
std::string host_folder(std::string_view path);
// The name a host path ends in: what follows its last '/' (the whole path without one).
std::string host_base_name(std::string_view path);
// A host path made absolute against the current folder ("." is the current folder
// itself); the path as it is when it is absolute or the current folder cannot be had.
std::string host_absolute(const std::string& path);
// What a message adds when DOS path `dos_path` cannot be opened: "; drive C: is not mapped;
// set TX_DRIVE_C" when the path begins with a drive letter whose TX_DRIVE_ variable is not
// set (the drive was dropped, so the path was looked for from the root), else empty.
std::string unmapped_drive_note(std::string_view dos_path);
// The failure of DOS path `dos_path` with OS error `error`, as messages say it: "ABSOLUTE
// HOST PATH: reason" and the unmapped-drive note.
std::string host_path_error(const char* dos_path, int error);
// The drive letters (upper case) that host_path met without their TX_DRIVE_ variable set,
// as a bit mask (bit 0 for A:).
std::uint32_t unmapped_drives_met();

// A folder whose names could not be read (while a path was looked up in it, or while old
// temporary files were swept from it): its absolute host path and the system's error number. A
// look-up in such a folder finds no case-blind match.
struct folder_read_error {
  std::string folder;
  int error = 0;
};

// The folder read errors met since the last call, each folder once, in the order met;
// the list is emptied.
std::vector<folder_read_error> take_folder_read_errors();

// The rest of a stream's bytes (up to its end or a read error).
std::string read_rest(std::FILE* f);

// What a DOS path names on the host, looked up without opening it.
struct host_entry {
  std::string path;        // host_path of the DOS path
  bool exists = false;
  bool directory = false;
  bool writable = false;   // this process may write there (create in it, for a directory)
};
host_entry probe_dos_path(std::string_view dos_path);

// Opens a DOS path through host_path with a DOS stream mode ("rt", "rb", "wb", "w+b",
// "a+b", "at"). The host has no text mode: 't' and 'b' both open the bytes as they are;
// reading DOS text is done with dos_text_reader. Returns null with errno set on failure;
// a directory opened for reading is such a failure (EISDIR). Every file opened for
// reading is remembered in files_read.
std::FILE* dos_fopen(std::string_view dos_path, const char* mode);

// A file by its identity on the host.
struct file_identity {
  dev_t device;
  ino_t inode;
};

// Every file this process has opened for reading through dos_fopen (the configuration,
// the host files, "dirs", ignore and header files), each once, in the order of first use.
const std::vector<file_identity>& files_read();

// Reads a stream opened in DOS text mode the way DOS delivered it: a CR directly before
// an LF is dropped, and a Ctrl-Z (0x1A) ends the text. A UTF-8 byte order mark at the very
// start of the stream (left there by some editors) is skipped.
class dos_text_reader {
 public:
  explicit dos_text_reader(std::FILE* f) : f_(f) {}

  // The next character, or EOF at the end of the text.
  int get();

  // Reads like fgets: at most n - 1 characters, up to and including an LF, and a NUL.
  // Returns buf, or null when nothing could be read (end of text).
  char* gets(char* buf, int n);

 private:
  // The next byte of the stream after the byte order mark test, or EOF.
  int next_byte();

  std::FILE* f_;
  int pending_ = -2;  // a character read ahead, -2 when none
  bool ended_ = false;
  bool started_ = false;          // the byte order mark test has been made
  unsigned char ahead_[3] = {};   // bytes read by that test and not yet delivered
  int ahead_count_ = 0;
  int ahead_pos_ = 0;
};

}  // namespace tx
