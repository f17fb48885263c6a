#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#ifdef _WIN32
#include "platform/win32_text.h"
#endif

#include "pc/machine_impl.h"
#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

// Reads until a read comes back short. With a buffer of 7 bytes, "manual\r\n" takes reads of 7 and
// 1, while "picture", just 7 bytes long, takes a second read of 0 bytes to see the end.
std::string ReadAll(pc::Machine& m, uint16_t handle) {
  std::string text;
  uint8_t buffer[7];
  uint32_t done = 0;
  do {
    EXPECT_EQ(m.Read(handle, buffer, &done), 0);
    text.append(reinterpret_cast<char*>(buffer), done);
  } while (done == sizeof buffer);
  return text;
}

// The file's text, or "error N".
std::string Opened(pc::Machine& m, std::string_view name) {
  uint16_t handle = 0;
  const uint16_t error = m.Open(name, pc::Access::Read, &handle);
  if (error != 0) {
    // The code is in decimal: a missing file gives "error 2", a missing folder "error 3". An empty
    // file gives an empty string, so it can't be taken for a failure.
    return "error " + std::to_string(error);
  }
  std::string text = ReadAll(m, handle);
  m.Close(handle);
  return text;
}

// A folder's times a minute back: its listing is kept between lookups.
bool Settle(const std::string& folder) {
#ifdef _WIN32
  // A folder's times are set through a handle of the folder itself.
  const HANDLE handle = CreateFileW(platform::Widen(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER past{};
  past.LowPart = now.dwLowDateTime;
  past.HighPart = now.dwHighDateTime;
  past.QuadPart -= 60ull * 10'000'000;  // a minute, in 100 ns
  const FILETIME then{past.LowPart, past.HighPart};
  const bool set = SetFileTime(handle, nullptr, &then, &then) != 0;
  CloseHandle(handle);
  return set;
#else
  const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  return utimensat(AT_FDCWD, folder.c_str(), past, 0) == 0;
#endif
}

class Dos : public testing::Test {
 protected:
  Dos() : bench_({.dos_directory = dir_.path()}), m_(bench_.machine) {
    dir_.Write("Vortelle.Doc", "manual\r\n");
    dir_.MakeDirectory("Pics");
    dir_.Write("Pics/c1.pcx", "picture");
#ifdef _WIN32
    dir_.MakeDirectory("pipe");  // no named pipes among files here: another entry that is no file
#else
    mkfifo(dir_.Path("pipe").c_str(), 0644);
#endif
  }
  support::TempDir dir_;
  MachineFixture bench_;
  pc::Machine& m_;
};

TEST_F(Dos, NamesMatchInAnyCaseWithEitherSeparatorAndADrive) {
  for (const char* name :
       {"vortelle.doc", "VORTELLE.DOC", "C:VORTELLE.DOC", "pics\\C1.PCX", "c:PICS/c1.Pcx",
        "VORTELLE.DOC  ", "pics\\..\\Vortelle.doc", ".\\PICS\\\\c1.pcx", "PICS/./C1.PCX"}) {
    SCOPED_TRACE(name);
    uint16_t handle = 0;
    ASSERT_EQ(m_.Open(name, pc::Access::Read, &handle), 0);
    EXPECT_FALSE(ReadAll(m_, handle).empty());
    EXPECT_EQ(m_.Close(handle), 0);
  }
  uint16_t handle = 0;
  const std::string absolute = dir_.Path("PICS\\\\C1.PCX");
  ASSERT_EQ(m_.Open(absolute, pc::Access::Read, &handle), 0);
  EXPECT_EQ(ReadAll(m_, handle), "picture");
  m_.Close(handle);
}

TEST_F(Dos, ErrorCodesFollowTheHostError) {
  struct Case {
    const char* name;
    uint16_t error;
  };
  const std::string too_long(300, 'x');  // longer than a host name may be
  const Case cases[] = {
      {"missing.txt", pc::dos_error::kFileNotFound},
      {too_long.c_str(), pc::dos_error::kPathNotFound},
      {"", pc::dos_error::kFileNotFound},
      {"nodir\\file.txt", pc::dos_error::kPathNotFound},
      {"vortelle.doc\\file.txt", pc::dos_error::kPathNotFound},
      {"pics\\", pc::dos_error::kPathNotFound},
      {"pics\\..\\nodir\\c1.pcx", pc::dos_error::kPathNotFound},
      {"pics", pc::dos_error::kAccessDenied},
      {"PIPE", pc::dos_error::kAccessDenied},  // a named pipe, opened without waiting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t handle = 99;
    EXPECT_EQ(m_.Open(c.name, pc::Access::Read, &handle), c.error);
    if (c.name != std::string("PIPE")) {
      EXPECT_EQ(m_.Delete(c.name),
                c.name == std::string("pics") ? pc::dos_error::kAccessDenied : c.error);
    }
  }
  uint16_t handle = 0;
  EXPECT_EQ(m_.Open(too_long + "\\c1.pcx", pc::Access::Read, &handle),
            pc::dos_error::kPathNotFound);
  EXPECT_EQ(m_.Create(too_long, &handle), pc::dos_error::kPathNotFound);
  EXPECT_EQ(m_.Create("nodir\\new.txt", &handle), pc::dos_error::kPathNotFound);
  EXPECT_EQ(m_.Create("PICS", &handle), pc::dos_error::kAccessDenied);
  EXPECT_EQ(m_.Create("pipe", &handle), pc::dos_error::kAccessDenied);
  uint32_t done = 0;
  uint8_t byte = 0;
  EXPECT_EQ(m_.Read(42, {&byte, 1}, &done), pc::dos_error::kInvalidHandle);
  EXPECT_EQ(m_.Close(42), pc::dos_error::kInvalidHandle);
}

#ifdef _WIN32
// Windows' devices answer to their names in every folder: none is a file.
TEST_F(Dos, NoDeviceIsAFile) {
  for (const char* name : {"NUL", "nul.txt", "CON", "COM1", "pipe"}) {
    SCOPED_TRACE(name);
    uint16_t handle = 0;
    for (const pc::Access access : {pc::Access::Read, pc::Access::Write, pc::Access::ReadWrite}) {
      EXPECT_EQ(m_.Open(name, access, &handle), pc::dos_error::kAccessDenied);
    }
    EXPECT_EQ(m_.Create(name, &handle), pc::dos_error::kAccessDenied);
  }
}
#else
// What is no regular file is refused by its status: it is never opened,
// since an open alone wakes a pipe's writer or acts on a device.
TEST_F(Dos, NoDeviceOrPipeIsEverOpened) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // (Only the pipe is watched: the machine's devices are opened by others.)
  ASSERT_GE(inotify_add_watch(watch, dir_.Path("pipe").c_str(), IN_OPEN), 0);
  for (const char* name : {"PIPE", "/dev/zero", "/dev/null", "/dev/stdin", "/dev/tty",
                           "/proc/self/mem", "/proc/self/fd/0"}) {
    SCOPED_TRACE(name);
    uint16_t handle = 0;
    for (const pc::Access access : {pc::Access::Read, pc::Access::Write, pc::Access::ReadWrite}) {
      EXPECT_EQ(m_.Open(name, access, &handle), pc::dos_error::kAccessDenied);
    }
    EXPECT_EQ(m_.Create(name, &handle), pc::dos_error::kAccessDenied);
  }
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "something was opened";
  close(watch);
}
#endif

// A file made with no name takes its place whole or not at all; the name
// it passes through on the way is never one that is taken.
TEST_F(Dos, AnUnnamedFileTakesThePlaceOfAnotherAndPassesOverTakenNames) {
  char first[16];
  std::snprintf(first, sizeof first, "VORT%04X.$$$", static_cast<unsigned>(getpid()) & 0xFFFF);
  dir_.Write(first, "a file of the user's");
  dir_.Write("C1.PCX", "old");
  uint16_t handle = 0;
  ASSERT_EQ(m_.CreateUnnamed("C1.PCX", &handle), 0);
  uint32_t done = 0;
  const std::string_view text = "new picture";
  ASSERT_EQ(m_.Write(handle, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &done),
            0);
  EXPECT_EQ(*dir_.Read("C1.PCX"), "old") << "until it is kept";
  ASSERT_EQ(m_.KeepAs(handle, "c1.pcx"), 0);
  EXPECT_EQ(*dir_.Read("C1.PCX"), "new picture");
  EXPECT_EQ(*dir_.Read(first), "a file of the user's");
  EXPECT_EQ(m_.Close(handle), pc::dos_error::kInvalidHandle) << "closed when kept";
  // Onto a folder: refused, the file gone, the folder as it was.
  ASSERT_EQ(m_.CreateUnnamed("PICS", &handle), 0);
  EXPECT_EQ(m_.KeepAs(handle, "PICS"), pc::dos_error::kAccessDenied);
  EXPECT_EQ(*dir_.Read("Pics/c1.pcx"), "picture");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 5) << "Vortelle.Doc, Pics, pipe, the user's, C1.PCX and nothing else";
}

TEST_F(Dos, AReadOnlyFileRefusesWriting) {
  dir_.Write("locked.txt", "x");
  chmod(dir_.Path("locked.txt").c_str(), 0444);
  uint16_t handle = 0;
#ifdef _WIN32
  // Wine run by root lets root write it, as POSIX does.
  const bool root = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr &&
                    std::ofstream(dir_.Path("locked.txt"), std::ios::app).good();
#else
  const bool root = geteuid() == 0;
#endif
  if (!root) {  // root may write anything
    EXPECT_EQ(m_.Open("LOCKED.TXT", pc::Access::Write, &handle), pc::dos_error::kAccessDenied);
  }
  ASSERT_EQ(m_.Open("LOCKED.TXT", pc::Access::Read, &handle), 0);
  uint32_t done = 0;
  const uint8_t byte = 'y';
  EXPECT_EQ(m_.Write(handle, {&byte, 1}, &done), pc::dos_error::kAccessDenied);
  m_.Close(handle);
}

TEST_F(Dos, AtMostEightFilesAreOpen) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < 8; ++i) {
    uint16_t handle = 0;
    ASSERT_EQ(m_.Open("vortelle.doc", pc::Access::Read, &handle), 0);
    handles.push_back(handle);
  }
  uint16_t handle = 0;
  EXPECT_EQ(m_.Open("vortelle.doc", pc::Access::Read, &handle), pc::dos_error::kTooManyOpenFiles);
  // With no handle free a create touches nothing: the file it names keeps
  // its bytes, and a new name makes no file.
  dir_.Write("KEEP.TXT", "kept");
  EXPECT_EQ(m_.Create("keep.txt", &handle), pc::dos_error::kTooManyOpenFiles);
  EXPECT_EQ(dir_.Read("KEEP.TXT"), "kept");
  EXPECT_EQ(m_.Create("other.txt", &handle), pc::dos_error::kTooManyOpenFiles);
  EXPECT_EQ(m_.CreateNew("new.txt", &handle), pc::dos_error::kTooManyOpenFiles);
  EXPECT_FALSE(dir_.Exists("other.txt") || dir_.Exists("OTHER.TXT") || dir_.Exists("new.txt") ||
               dir_.Exists("NEW.TXT"));
  EXPECT_EQ(m_.Close(handles[3]), 0);
  EXPECT_EQ(m_.Open("vortelle.doc", pc::Access::Read, &handle), 0);
}

// A file open on two handles: what one writes, the other reads next, even
// when it had read ahead.
TEST_F(Dos, AWriteOnOneHandleIsReadOnAnother) {
  dir_.Write("TWO.DAT", "abcdef");
  uint16_t reader = 0;
  uint16_t writer = 0;
  ASSERT_EQ(m_.Open("two.dat", pc::Access::Read, &reader), 0);
  ASSERT_EQ(m_.Open("two.dat", pc::Access::ReadWrite, &writer), 0);
  uint8_t byte = 0;
  uint32_t done = 0;
  ASSERT_EQ(m_.Read(reader, {&byte, 1}, &done), 0);
  EXPECT_EQ(byte, 'a');
  uint32_t position = 0;
  ASSERT_EQ(m_.Seek(writer, 1, 0, &position), 0);
  const uint8_t xy[] = {'X', 'Y'};
  ASSERT_EQ(m_.Write(writer, xy, &done), 0);
  uint8_t rest[8] = {};
  ASSERT_EQ(m_.Read(reader, rest, &done), 0);
  EXPECT_EQ(std::string(rest, rest + done), "XYdef");
}

// A listing much longer than one read of the directory: every entry is
// still found in any case.
TEST_F(Dos, NamesMatchInAnyCaseInALargeFolder) {
  dir_.MakeDirectory("Many");
  for (int i = 0; i < 600; ++i) {
    dir_.Write("Many/Picture-With-A-Long-Name-" + std::to_string(i) + ".Pcx", std::to_string(i));
  }
  // First, middle and last file as created. Each holds its own number, so a match on a wrong entry
  // shows in the text.
  for (int i : {0, 299, 599}) {
    SCOPED_TRACE(i);
    std::string dos_name = "MANY\\PICTURE-WITH-A-LONG-NAME-" + std::to_string(i) + ".PCX";
    uint16_t handle = 0;
    ASSERT_EQ(m_.Open(dos_name, pc::Access::Read, &handle), 0);
    EXPECT_EQ(ReadAll(m_, handle), std::to_string(i));
    m_.Close(handle);
  }
  uint16_t handle = 0;
  EXPECT_EQ(m_.Open("many\\picture-with-a-long-name-600.pcx", pc::Access::Read, &handle),
            pc::dos_error::kFileNotFound);
}

// A folder last changed long ago has its listing kept between lookups; a
// change to it, by the host or by the DOS, is seen by the next lookup.
TEST_F(Dos, AKeptListingGivesWayToAChangeOfTheFolder) {
  dir_.MakeDirectory("Old");
  dir_.Write("Old/Second.Pcx", "2");
  const auto settle = [&] { ASSERT_TRUE(Settle(dir_.Path("Old"))); };
  const auto open = [&](std::string_view name) { return Opened(m_, name); };
  settle();
  for (int turn = 0; turn < 2; ++turn) {  // read, then kept
    EXPECT_EQ(open("OLD\\FIRST.PCX"), "error 2");
    EXPECT_EQ(open("OLD\\SECOND.PCX"), "2");
    EXPECT_EQ(open("Old\\Second.Pcx"), "2");
  }
  dir_.Write("Old/first.pcx", "1");  // by the host
  EXPECT_EQ(open("OLD\\FIRST.PCX"), "1");
  settle();
  EXPECT_EQ(open("OLD\\THIRD.PCX"), "error 2");
  uint16_t handle = 0;
  ASSERT_EQ(m_.Create("OLD\\Third.Pcx", &handle), 0);  // by the DOS
  m_.Close(handle);
  // May set the same second as the settle before the Create, so the modification time alone can't
  // be relied on to show the change.
  settle();
  EXPECT_EQ(open("OLD\\THIRD.PCX"), "");
  ASSERT_EQ(m_.Delete("OLD\\SECOND.PCX"), 0);
  settle();
  EXPECT_EQ(open("OLD\\SECOND.PCX"), "error 2");
}

// More folders than listings are kept, looked up in turn while one of them
// is looked up all the time: each name is found in its own folder only, and
// a folder changed by the host is read again.
TEST_F(Dos, ListingsOfManyFoldersServeEachItsOwnFolder) {
  constexpr int kFolders = 12;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = "Set" + std::to_string(i);
    dir_.MakeDirectory(folder);
    dir_.Write(folder + "/Pic" + std::to_string(i) + ".Pcx", std::to_string(i));
    ASSERT_TRUE(Settle(dir_.Path(folder)));
  }
  const auto open = [&](const std::string& name) { return Opened(m_, name); };
  for (int turn = 0; turn < 3; ++turn) {
    for (int i = 0; i < kFolders; ++i) {
      SCOPED_TRACE(testing::Message() << "turn " << turn << ", folder " << i);
      const std::string folder = "SET" + std::to_string(i) + "\\";
      EXPECT_EQ(open(folder + "PIC" + std::to_string(i) + ".PCX"), std::to_string(i));
      // A name that exists only in the next folder: Set11 is asked for Pic0, as (11 + 1) % 12 is
      // 0. An answer from another folder's listing would be found out here.
      EXPECT_EQ(open(folder + "PIC" + std::to_string((i + 1) % kFolders) + ".PCX"), "error 2");
      EXPECT_EQ(open("set0\\pic0.pcx"), "0");
    }
  }
  // Set5 was asked for Pic6 in every turn and lacked it, so a listing kept from then would still
  // give "error 2".
  dir_.Write("Set5/Pic6.Pcx", "new");
  EXPECT_EQ(open("SET5\\PIC6.PCX"), "new");
}

// Names looked up again and again, as a slide show does at every turn: each
// folder on the way is read once, whether the name is there in another case
// or missing.
TEST(DosListing, AFolderIsReadOnceForNamesLookedUpAgain) {
  support::TempDir dir;
  dir.MakeDirectory("Pics");
  dir.Write("Pics/Sunset.Pcx", "x");
  for (const std::string& folder : {dir.path(), dir.Path("Pics")}) {
    ASSERT_TRUE(Settle(folder));
  }
  pc::Dos dos(dir.path(), std::nullopt);
  std::string path;
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    ASSERT_EQ(dos.Resolve("PICS\\SUNSET.PCX", &path), 0);
#ifdef _WIN32
    // The host finds a name in any case itself: the name stays as given, and
    // only the folder of the missing name is read.
    EXPECT_EQ(path, dir.Path("PICS/SUNSET.PCX"));
    ASSERT_EQ(dos.Resolve("pics\\missing.pcx", &path), 0);
    EXPECT_EQ(path, dir.Path("pics/missing.pcx"));
    EXPECT_EQ(dos.folder_reads(), 1u);
#else
    EXPECT_EQ(path, dir.Path("Pics/Sunset.Pcx"));
    ASSERT_EQ(dos.Resolve("pics\\missing.pcx", &path), 0);
    EXPECT_EQ(path, dir.Path("Pics/missing.pcx"));
    EXPECT_EQ(dos.folder_reads(), 2u);  // the directory and Pics
#endif
  }
}

TEST_F(Dos, CreateKeepsTheNameAsGivenAndReplacesAnExistingFileInAnyCase) {
  uint16_t handle = 0;
  ASSERT_EQ(m_.Create("C7.PCX", &handle), 0);
  const std::string data = "new picture";
  uint32_t done = 0;
  EXPECT_EQ(m_.Write(handle, {reinterpret_cast<const uint8_t*>(data.data()), data.size()}, &done),
            0);
  EXPECT_EQ(done, data.size());
  m_.Close(handle);
  EXPECT_EQ(dir_.Read("C7.PCX"), data);

  ASSERT_EQ(m_.Create("pics\\C1.PCX", &handle), 0);  // the existing c1.pcx, emptied
  m_.Close(handle);
  EXPECT_EQ(dir_.Read("Pics/c1.pcx"), "");
  std::vector<std::string> names;  // by the folder's own listing, on a host blind to case too
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path("Pics"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"c1.pcx"});
}

TEST_F(Dos, RenameAndDelete) {
  EXPECT_EQ(m_.Rename("VORTELLE.DOC", "Manual.Txt"), 0);
  EXPECT_EQ(dir_.Read("Manual.Txt"), "manual\r\n");
  EXPECT_EQ(m_.Rename("missing", "x"), pc::dos_error::kFileNotFound);
  dir_.Write("other", "");
  // The host's "other" matches OTHER, so the rename is refused rather than replacing it, and
  // Manual.Txt stays for the Delete below.
  EXPECT_EQ(m_.Rename("manual.txt", "OTHER"), pc::dos_error::kAccessDenied);
  EXPECT_EQ(m_.Delete("MANUAL.TXT"), 0);
  EXPECT_FALSE(dir_.Exists("Manual.Txt"));
}

// VORTELLE_APPEND: a second folder that has what the current one lacks.
class DosAppend : public testing::Test {
 protected:
  DosAppend()
      : bench_({.dos_directory = here_.path(),
                .append = {package_.Path("missing-folder"), package_.path()}}),
        m_(bench_.machine) {
    here_.Write("Local.Txt", "local");
    package_.Write("local.txt", "packaged");
    package_.Write("Vortelle.Doc", "manual");
    package_.MakeDirectory("Pics");
    package_.Write("Pics/c1.pcx", "picture");
  }
  std::string Opened(std::string_view name) { return ::Opened(m_, name); }
  support::TempDir here_;
  support::TempDir package_;
  MachineFixture bench_;
  pc::Machine& m_;
};

TEST_F(DosAppend, AFileTheCurrentFolderLacksIsReadFromTheFolders) {
  EXPECT_EQ(Opened("VORTELLE.DOC"), "manual");
  EXPECT_EQ(Opened("pics\\C1.PCX"), "picture");
  EXPECT_EQ(Opened("local.txt"), "local");  // the current folder comes first
  // Found nowhere: the error of the current folder, unchanged.
  EXPECT_EQ(Opened("missing.txt"), "error 2");
  EXPECT_EQ(Opened("nodir\\c1.pcx"), "error 3");
  EXPECT_EQ(Opened(""), "error 2");
}

TEST_F(DosAppend, WritingNeverGoesToTheFolders) {
  uint16_t handle = 0;
  for (pc::Access access : {pc::Access::Write, pc::Access::ReadWrite}) {
    EXPECT_EQ(m_.Open("vortelle.doc", access, &handle), pc::dos_error::kFileNotFound);
  }
  EXPECT_EQ(m_.Delete("vortelle.doc"), pc::dos_error::kFileNotFound);
  EXPECT_EQ(m_.Rename("vortelle.doc", "x"), pc::dos_error::kFileNotFound);
  ASSERT_EQ(m_.Create("VORTELLE.DOC", &handle), 0);
  const uint8_t byte = 'n';
  uint32_t done = 0;
  EXPECT_EQ(m_.Write(handle, {&byte, 1}, &done), 0);
  m_.Close(handle);
  EXPECT_EQ(here_.Read("VORTELLE.DOC"), "n");
  EXPECT_EQ(package_.Read("Vortelle.Doc"), "manual");
  EXPECT_EQ(Opened("vortelle.doc"), "n");  // the new local file now wins
  // The same three entries the fixture made: nothing was added, renamed or deleted there.
  EXPECT_EQ(package_.List(), (std::vector<std::string>{"Pics", "Vortelle.Doc", "local.txt"}));
}

TEST(DosDisk, AFullDiskGivesShortWrites) {
  support::TempDir dir;
  MachineFixture b({.machine = "svga,disk=1", .dos_directory = dir.path()});
  uint16_t handle = 0;
  ASSERT_EQ(b.machine.Create("big.pcx", &handle), 0);
  std::vector<uint8_t> block(700, 0x55);
  uint32_t done = 0;
  EXPECT_EQ(b.machine.Write(handle, block, &done), 0);
  EXPECT_EQ(done, 700u);
  EXPECT_EQ(b.machine.Write(handle, block, &done), 0);
  EXPECT_EQ(done, 324u);  // 1 KB in all
  EXPECT_EQ(b.machine.Write(handle, block, &done), 0);
  EXPECT_EQ(done, 0u);
  b.machine.Close(handle);
  EXPECT_EQ(dir.Read("big.pcx")->size(), 1024u);
}

TEST(DosTail, CommandTailIsABlankAndTheArgumentsJoined) {
  EXPECT_EQ(MachineFixture({}, {}).machine.CommandTail(), "");
  EXPECT_EQ(MachineFixture({}, {"2P"}).machine.CommandTail(), " 2P");
  EXPECT_EQ(MachineFixture({}, {"1S", "test.pcx"}).machine.CommandTail(), " 1S test.pcx");
  EXPECT_EQ(MachineFixture({}, {"1A "}).machine.CommandTail(), " 1A ");
}

}  // namespace
