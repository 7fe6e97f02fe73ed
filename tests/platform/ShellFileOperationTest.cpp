/*
 * Checks ShellFileOperation by its result code and by what it leaves on the disk. Each test gets a
 * new fixture with its own scratch folder, where SetUp makes one file and a tree two levels deep,
 * and Run hands the request on. The path for moves between file systems is reached in two ways: by
 * a switch that forces it, which TearDown resets, and on a real second mount where the machine has
 * one. The trash tests add the Trash folder below DataHomeFolder, which they remove before each
 * test so that names in it are predictable.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/ShellFileOperation.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// lstat looks at the name itself and does not follow a link, so a link whose target is gone still
// counts as existing. A missing parent folder gives false as well.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A fresh folder on another file system than TMPDIR (a tmpfs such as /dev/shm), removed at the end;
// empty when the machine has none.
class OtherMountFolder {
public:
    // Two paths lie on different file systems when their st_dev differs. If TMPDIR cannot be
    // examined or no candidate fits, path stays empty, and the tests skip on that.
    OtherMountFolder() {
        struct stat tmp {};
        if (stat(std::getenv("TMPDIR"), &tmp) != 0) return;
        for (const char* candidate : {"/dev/shm", "/run/shm"}) {
            struct stat st {};
            if (stat(candidate, &st) != 0 || st.st_dev == tmp.st_dev) continue;
            // mkdtemp writes the chosen letters over the six X in place, so the pattern has to be
            // a writable string; afterwards it holds the real folder name.
            std::string pattern = std::string(candidate) + "/orbitclip-test.XXXXXX";
            if (mkdtemp(pattern.data())) {
                path = pattern;
                return;
            }
        }
    }
    // The error_code overload does not throw when a file cannot be removed, so the destructor
    // cannot end the test run. path is set only once mkdtemp has made the folder, so nothing else
    // is ever removed.
    ~OtherMountFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    std::string path;
};

// googletest makes a new object of this class for each test, so scratch exists before SetUp and
// goes after TearDown.
class ShellFileOperationTest : public testing::Test {
protected:
    // The three contents differ, so a mixed-up copy shows. b.txt lies two levels down: reading it
    // at the destination proves that the operation went below the first folder.
    void SetUp() override {
        WriteTextFile(scratch / "clip.mp4", "video");
        fs::create_directories(scratch / "tree/sub");
        WriteTextFile(scratch / "tree/a.txt", "a");
        WriteTextFile(scratch / "tree/sub/b.txt", "bb");
    }
    // Runs also after a failed ASSERT has left the test body early, so a forced cross-device path
    // cannot leak into the next test.
    void TearDown() override { ForceCrossDeviceMovesForTesting(false); }

    // Returns 0 on success, else a DE_ or ERROR_ code. The sources come as a vector so that a test
    // can write them as a braced list, even an empty one.
    int Run(unsigned operation, std::vector<std::string> sources, const std::string& destination, unsigned flags) {
        return ShellFileOperation(operation, sources, destination, flags);
    }

    ScratchFolder scratch;
};

TEST_F(ShellFileOperationTest, CopyToANewNameMakesTheFolderOnlyWhenAllowed) {
    const std::string target = scratch / "out/copy.mp4";
    // The folder "out" is missing and FOF_NOCONFIRMMKDIR is not given, so the question whether to
    // make it counts as answered with no, and nothing is made.
    EXPECT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, target, 0), DE_OPCANCELLED);
    EXPECT_FALSE(Exists(scratch / "out"));

    ASSERT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, target, FOF_NOCONFIRMMKDIR), 0);
    EXPECT_EQ(ReadTextFile(target), "video");
    EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(scratch / "clip.mp4")) << "the copy keeps its time";
}

TEST_F(ShellFileOperationTest, ListsAndFoldersGoIntoTheDestinationFolder) {
    // The slash at the end marks the destination as a folder although neither PSP nor VIDEO exists
    // yet. Without it a single source would take the path as its new name, as "out/copy.mp4" does
    // above.
    const std::string video = scratch / "PSP/VIDEO/";
    ASSERT_EQ(Run(FO_COPY, {scratch / "clip.mp4", scratch / "tree"}, video, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR),
              0);
    EXPECT_EQ(ReadTextFile(video + "clip.mp4"), "video");
    EXPECT_EQ(ReadTextFile(video + "tree/a.txt"), "a");
    EXPECT_EQ(ReadTextFile(video + "tree/sub/b.txt"), "bb");
    EXPECT_TRUE(Exists(scratch / "tree/sub/b.txt")) << "a copy keeps its source";
}

TEST_F(ShellFileOperationTest, TakenNamesAreRenamedReplacedOrLeftAlone) {
    const std::string into = scratch / "dest";
    // An empty folder named tree is enough to make the later copy of the source tree collide.
    fs::create_directories(into + "/tree");
    WriteTextFile(into + "/clip.mp4", "old");

    // With no flag a taken name would need a confirmation, so the copy is cancelled and the old
    // content stays.
    EXPECT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, into, 0), DE_OPCANCELLED);
    EXPECT_EQ(ReadTextFile(into + "/clip.mp4"), "old");

    // The number goes before the extension, and the first free one is taken: clip.mp4 is taken,
    // which gives clip(1).mp4, and the second run finds that taken too and gives clip(2).mp4. The
    // folder has no extension and becomes tree(1).
    ASSERT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, into, FOF_RENAMEONCOLLISION), 0);
    ASSERT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, into, FOF_RENAMEONCOLLISION), 0);
    ASSERT_EQ(Run(FO_COPY, {scratch / "tree"}, into, FOF_RENAMEONCOLLISION), 0);
    EXPECT_EQ(ReadTextFile(into + "/clip.mp4"), "old");
    EXPECT_EQ(ReadTextFile(into + "/clip(1).mp4"), "video");
    EXPECT_EQ(ReadTextFile(into + "/clip(2).mp4"), "video");
    EXPECT_EQ(ReadTextFile(into + "/tree(1)/sub/b.txt"), "bb");

    // FOF_NOCONFIRMATION alone answers yes to replacing, so the old clip.mp4 is overwritten and no
    // further number is used.
    ASSERT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, into, FOF_NOCONFIRMATION), 0);
    EXPECT_EQ(ReadTextFile(into + "/clip.mp4"), "video");
    for (const auto& entry : fs::directory_iterator(into)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left";
    }
}

TEST_F(ShellFileOperationTest, ACopyOntoItselfOrIntoItselfIsRefused) {
    EXPECT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, scratch / "clip.mp4", FOF_NOCONFIRMATION), DE_SAMEFILE);
    EXPECT_EQ(ReadTextFile(scratch / "clip.mp4"), "video");
    // The copy would land at tree/sub/tree, inside its own source, and would then find itself
    // again while walking the tree.
    EXPECT_EQ(Run(FO_COPY, {scratch / "tree"}, scratch / "tree/sub/", FOF_NOCONFIRMATION), DE_DESTSUBTREE);
    EXPECT_EQ(Run(FO_MOVE, {scratch / "tree"}, scratch / "tree/sub/deeper", FOF_NOCONFIRMMKDIR), DE_DESTSUBTREE);
    // Neither new nor deeper exists, so the check has to recognise the subtree from a path that is
    // partly missing, and has to do so before it makes folders.
    EXPECT_EQ(Run(FO_COPY, {scratch / "tree"}, scratch / "tree/new/deeper/", FOF_NOCONFIRMMKDIR), DE_DESTSUBTREE);
    // The clip alone could be moved there; only the second source is refused. All sources must
    // therefore be checked before the first is moved.
    EXPECT_EQ(Run(FO_MOVE, {scratch / "clip.mp4", scratch / "tree"}, scratch / "tree/sub/new/", FOF_NOCONFIRMATION),
              DE_DESTSUBTREE);
    EXPECT_FALSE(Exists(scratch / "tree/new")) << "a refused target's folders are not made";
    EXPECT_FALSE(Exists(scratch / "tree/sub/new"));
    EXPECT_TRUE(Exists(scratch / "clip.mp4")) << "nothing of the refused operation was done";
    EXPECT_EQ(Run(FO_COPY, {scratch / "missing"}, scratch / "x", 0), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellFileOperationTest, ALinkCycleIsCopiedOnceAndEnds) {
    // Following this link would lead to tree/sub/loop/sub/loop and so on without end. The copy
    // still has to succeed, and it leaves the link out.
    fs::create_directory_symlink(scratch / "tree", scratch / "tree/sub/loop");
    ASSERT_EQ(Run(FO_COPY, {scratch / "tree"}, scratch / "copy", 0), 0);
    EXPECT_EQ(ReadTextFile(scratch / "copy/sub/b.txt"), "bb");
    EXPECT_FALSE(Exists(scratch / "copy/sub/loop"));
}

TEST_F(ShellFileOperationTest, MovesRenameOrCopyAcrossFileSystems) {
    // Both names are in the scratch folder, so a plain rename can do this. The forced switch below
    // makes the next move copy and then remove instead.
    ASSERT_EQ(Run(FO_MOVE, {scratch / "clip.mp4"}, scratch / "moved.mp4", 0), 0);
    EXPECT_FALSE(Exists(scratch / "clip.mp4"));

    ForceCrossDeviceMovesForTesting(true);
    // With two sources the destination must be a folder, so "elsewhere" is made as one even
    // without a slash at its end.
    ASSERT_EQ(Run(FO_MOVE, {scratch / "tree", scratch / "moved.mp4"}, scratch / "elsewhere", FOF_NOCONFIRMMKDIR), 0);
    EXPECT_FALSE(Exists(scratch / "tree"));
    EXPECT_EQ(ReadTextFile(scratch / "elsewhere/tree/sub/b.txt"), "bb");
    EXPECT_EQ(ReadTextFile(scratch / "elsewhere/moved.mp4"), "video");
}

TEST_F(ShellFileOperationTest, AMoveAcrossFileSystemsCarriesLinksAndPipesOver) {
    fs::create_symlink("sub/b.txt", scratch / "tree/relative");
    fs::create_symlink(scratch / "clip.mp4", scratch / "tree/absolute");
    // Its target does not exist, so a move that opened the target instead of reading the link
    // would fail here.
    fs::create_symlink("missing", scratch / "tree/broken");
    fs::create_directory_symlink("sub", scratch / "tree/sublink");
    ASSERT_EQ(mkfifo((scratch / "tree/sub/pipe").c_str(), 0640), 0);
    // mkfifo takes the umask away from the mode, for example 0640 becomes 0600 with a umask of
    // 077. chmod sets the exact bits that are compared below.
    ASSERT_EQ(chmod((scratch / "tree/sub/pipe").c_str(), 0640), 0);
    fs::create_symlink("tree/a.txt", scratch / "toplink");

    ForceCrossDeviceMovesForTesting(true);
    ASSERT_EQ(Run(FO_MOVE, {scratch / "tree", scratch / "toplink"}, scratch / "moved", FOF_NOCONFIRMMKDIR), 0);
    EXPECT_FALSE(Exists(scratch / "tree"));
    EXPECT_FALSE(Exists(scratch / "toplink"));
    const std::string moved = scratch / "moved";
    EXPECT_EQ(fs::read_symlink(moved + "/tree/relative"), "sub/b.txt") << "a relative target stays relative";
    // The link text is unchanged, so from its new place it leads to moved/tree/sub/b.txt, which
    // exists only if the tree came along.
    EXPECT_EQ(ReadTextFile(moved + "/tree/relative"), "bb");
    EXPECT_EQ(fs::read_symlink(moved + "/tree/absolute"), scratch / "clip.mp4");
    EXPECT_EQ(fs::read_symlink(moved + "/tree/broken"), "missing");
    EXPECT_EQ(fs::read_symlink(moved + "/tree/sublink"), "sub");
    EXPECT_EQ(fs::read_symlink(moved + "/toplink"), "tree/a.txt");
    // A pipe has to be made anew at the destination: opening it to copy its content would wait for
    // a writer. Asking for the type does not open it.
    EXPECT_TRUE(fs::is_fifo(moved + "/tree/sub/pipe"));
    EXPECT_EQ(fs::status(moved + "/tree/sub/pipe").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadTextFile(moved + "/tree/sub/b.txt"), "bb");
}

TEST_F(ShellFileOperationTest, AMoveThatCannotCarryEverythingOverLeavesTheSourceWhole) {
    const std::string socketPath = scratch / "tree/sub/socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves at least one zero byte after the path, because address was zeroed and
    // copy adds no terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing the socket does not remove the name that bind made, so the socket file stays in the
    // tree.
    close(listener);
    ForceCrossDeviceMovesForTesting(true);

    // A socket file cannot be carried over by copying. The source may only be removed after the
    // whole copy has succeeded, so the failure leaves it complete.
    EXPECT_EQ(Run(FO_MOVE, {scratch / "tree"}, scratch / "moved", 0), DE_ERROR_UNKNOWN);
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_EQ(ReadTextFile(scratch / "tree/sub/b.txt"), "bb");
    EXPECT_FALSE(Exists(scratch / "moved")) << "what was made is removed";

    // A device file, where this system lets a test make one.
    fs::remove(socketPath);
    // Making a device file usually needs special rights; without them mknod fails and this part is
    // passed over. The socket was removed first, so the device is the only thing that can stop the
    // move.
    if (mknod((scratch / "tree/sub/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_EQ(Run(FO_MOVE, {scratch / "tree"}, scratch / "moved", 0), DE_ERROR_UNKNOWN);
        EXPECT_TRUE(Exists(scratch / "tree/sub/null"));
        EXPECT_FALSE(Exists(scratch / "moved"));
    }
}

TEST_F(ShellFileOperationTest, MovesToAnotherMountCopyAndRemove) {
    OtherMountFolder other;
    if (other.path.empty()) GTEST_SKIP() << "no second file system here";
    // Here the system itself refuses the rename between the two mounts, without the testing
    // switch. The folder exists and the name in it is free, so no flag is needed.
    ASSERT_EQ(Run(FO_MOVE, {scratch / "tree"}, other.path + "/", 0), 0);
    EXPECT_FALSE(Exists(scratch / "tree"));
    EXPECT_EQ(ReadTextFile(other.path + "/tree/sub/b.txt"), "bb");
}

TEST_F(ShellFileOperationTest, RenamesNeverReplace) {
    WriteTextFile(scratch / "other.mp4", "other");
    EXPECT_EQ(Run(FO_RENAME, {scratch / "clip.mp4"}, scratch / "other.mp4", FOF_ALLOWUNDO), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadTextFile(scratch / "other.mp4"), "other");
    ASSERT_EQ(Run(FO_RENAME, {scratch / "clip.mp4"}, scratch / "renamed.mp4", FOF_ALLOWUNDO), 0);
    EXPECT_EQ(ReadTextFile(scratch / "renamed.mp4"), "video");
    // clip.mp4 became renamed.mp4 in the step before, so its old name is missing now.
    EXPECT_EQ(Run(FO_RENAME, {scratch / "clip.mp4"}, scratch / "again.mp4", 0), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellFileOperationTest, DeletesNeedConfirmationAndNeverFollowLinks) {
    fs::create_directories(scratch / "keep");
    WriteTextFile(scratch / "keep/precious.txt", "keep");
    // One link lies inside the deleted tree and the other is itself a source. Both lead to "keep",
    // so following either would destroy precious.txt.
    fs::create_directory_symlink(scratch / "keep", scratch / "tree/link");
    fs::create_directory_symlink(scratch / "keep", scratch / "toplink");

    EXPECT_EQ(Run(FO_DELETE, {scratch / "tree"}, "", 0), DE_OPCANCELLED);
    EXPECT_TRUE(Exists(scratch / "tree/a.txt"));

    const unsigned quiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // With a slash at the end the system resolves "toplink/" to the folder it points to. The slash
    // has to be dropped for the link itself to be removed.
    ASSERT_EQ(Run(FO_DELETE, {scratch / "tree", scratch / "toplink/"}, "", quiet), 0);
    EXPECT_FALSE(Exists(scratch / "tree"));
    EXPECT_FALSE(Exists(scratch / "toplink"));
    EXPECT_EQ(ReadTextFile(scratch / "keep/precious.txt"), "keep");
    EXPECT_EQ(Run(FO_DELETE, {scratch / "tree"}, "", quiet), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellFileOperationTest, BadNamesAreRefused) {
    EXPECT_EQ(Run(FO_DELETE, {}, "", FOF_NOCONFIRMATION), DE_INVALIDFILES);
    EXPECT_EQ(Run(FO_DELETE, {""}, "", FOF_NOCONFIRMATION), DE_INVALIDFILES);
    // The explicit length of 10 keeps the zero byte: 8 letters, the zero and an x. As a C string
    // it would end early and name clip.mp4, a different name from the one that was passed.
    EXPECT_EQ(Run(FO_DELETE, {std::string("clip.mp4\0x", 10)}, "", FOF_NOCONFIRMATION), DE_INVALIDFILES);
    // An empty destination is an error for a copy, while the deletes above pass one as a matter of
    // course.
    EXPECT_EQ(Run(FO_COPY, {scratch / "clip.mp4"}, "", 0), DE_INVALIDFILES);
    EXPECT_EQ(Run(9, {scratch / "clip.mp4"}, scratch / "x", 0), DE_INVALIDFILES);
}

class TrashTest : public ShellFileOperationTest {
protected:
    // This override hides the base version, so the files have to be made by an explicit call.
    void SetUp() override {
        ShellFileOperationTest::SetUp();
        fs::remove_all(trash);  // each test, also a repeated one, starts with an empty trash
    }

    // FOF_ALLOWUNDO turns a delete into a move to the trash; FOF_NOCONFIRMATION is still needed,
    // since a delete without it is cancelled.
    static constexpr unsigned kToTrash = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    const std::string trash = DataHomeFolder() + "/Trash";
};

TEST_F(TrashTest, HomeFilesGoToTheHomeTrashWithTheirOrigin) {
    // The blank and the percent sign are the characters that have to be escaped in the Path line,
    // as %20 and %25, while the file in the trash keeps its plain name.
    WriteTextFile(scratch / "a b%.mp4", "first");
    ASSERT_EQ(Run(FO_DELETE, {scratch / "a b%.mp4"}, "", kToTrash), 0);
    WriteTextFile(scratch / "a b%.mp4", "second");
    ASSERT_EQ(Run(FO_DELETE, {scratch / "a b%.mp4"}, "", kToTrash), 0);

    EXPECT_FALSE(Exists(scratch / "a b%.mp4"));
    EXPECT_EQ(ReadTextFile(trash + "/files/a b%.mp4"), "first");
    EXPECT_EQ(ReadTextFile(trash + "/files/a b%(1).mp4"), "second");
    const std::string info = ReadTextFile(trash + "/info/a b%.mp4.trashinfo");
    // rfind with position 0 can match only at the start, so it gives 0 for the right beginning and
    // npos otherwise.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + scratch.path() + "/a%20b%25.mp4\nDeletionDate=", 0), 0u) << info;
    // 13 is the length of "DeletionDate=", 19 that of the date and time, and 1 the line end, so
    // nothing may follow the date.
    EXPECT_EQ(info.size(), info.find("DeletionDate=") + 13 + 19 + 1) << "yyyy-mm-ddThh:mm:ss and a line end";

    fs::create_directory_symlink(scratch / "tree", scratch / "link");
    ASSERT_EQ(Run(FO_DELETE, {scratch / "link"}, "", kToTrash), 0);
    EXPECT_TRUE(fs::is_symlink(trash + "/files/link")) << "the link itself goes";
    EXPECT_TRUE(Exists(scratch / "tree/a.txt"));
}

TEST_F(TrashTest, FilesOnAnotherMountStayOnIt) {
    OtherMountFolder other;
    if (other.path.empty()) GTEST_SKIP() << "no second file system here";
    // mkdtemp made the folder directly below the candidate, so its parent is taken as the top
    // folder of the mount, where the trash of this user belongs.
    const std::string mount = fs::path(other.path).parent_path().string();
    const std::string topTrash = mount + "/.Trash-" + std::to_string(geteuid());
    // Remembered before the delete, so that a trash which was already there is kept and only this
    // test's entry is taken out.
    const bool hadTrash = Exists(topTrash);
    WriteTextFile(other.path + "/clip.mp4", "video");

    // The result is checked only after the clean-up, because a failing ASSERT leaves the test at
    // once and would leave files on the other mount.
    const int result = Run(FO_DELETE, {other.path + "/clip.mp4"}, "", kToTrash);
    const std::string name = fs::path(other.path).filename().string();
    std::string trashed;
    for (const auto& entry : fs::directory_iterator(topTrash + "/info")) {
        const std::string info = ReadTextFile(entry.path());
        // The trash may hold entries of other programs. Ours is known by its Path, which is
        // written relative to the top of the mount and not as an absolute path.
        if (info.find("Path=" + name + "/clip.mp4\n") == std::string::npos) continue;
        // The stem drops only the last extension: clip.mp4.trashinfo gives clip.mp4, and a
        // numbered name such as clip(1).mp4 is found in the same way.
        trashed = entry.path().stem().string();
        fs::remove(entry.path());
    }
    const std::string content = ReadTextFile(topTrash + "/files/" + trashed);
    std::error_code ignored;
    fs::remove(topTrash + "/files/" + trashed, ignored);
    if (!hadTrash) fs::remove_all(topTrash, ignored);

    ASSERT_EQ(result, 0);
    EXPECT_EQ(content, "video");
    EXPECT_FALSE(Exists(trash + "/files/clip.mp4")) << "never copied into the home trash";
}

}  // namespace
