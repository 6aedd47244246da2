/*
 * Decides from an entry's name, link target and type whether extraction may write it, and removes
 * the mode bits extraction must not restore. Paths are split by partsOf with empty and "." parts
 * dropped, so the ".." and depth checks see the same parts however a path is spelt; a symbolic
 * link's target is judged against how deep its own name puts it.
 */
#include "archivetool/entryrules.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The parts of a path between its slashes, without the empty ones and ".".
std::vector<std::string> partsOf(const char *path)
{
    std::vector<std::string> parts;
    std::string part;
    // Example: "a//./b/" gives "a" and "b"; a part ends at each slash and at the terminating null,
    // so a trailing slash adds nothing.
    for (const char *c = path;; ++c) {
        if (*c == '/' || *c == '\0') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
            if (*c == '\0')
                break;
        } else {
            part += *c;
        }
    }
    return parts;
}

bool hasDotDot(const std::vector<std::string> &parts)
{
    for (const std::string &part : parts) {
        if (part == "..")
            return true;
    }
    return false;
}

const char *symlinkRefusal(const std::vector<std::string> &name, const char *target)
{
    if (!target || !*target)
        return "a symbolic link to nothing";
    if (target[0] == '/')
        return "a symbolic link to an absolute path";
    const std::vector<std::string> parts = partsOf(target);
    size_t climb = 0;
    // Only leading ".." parts count as climbing: for the name "x/y/l" (three parts, two folders
    // deep) "../../z" climbs 2 and passes, "../../../z" climbs 3 and is refused. The name is never
    // empty here, since ExtractRefusal refuses that first, so size() - 1 cannot wrap.
    while (climb < parts.size() && parts[climb] == "..")
        ++climb;
    // The link lies in the folder of its name: that many levels down.
    if (climb > name.size() - 1)
        return "a symbolic link that points outside the folder";
    for (size_t i = climb; i < parts.size(); ++i) {
        if (parts[i] == "..")
            return "a symbolic link with \"..\" inside its path";
    }
    return nullptr;
}

} // namespace

const char *ExtractRefusal(archive_entry *entry)
{
    const char *path = archive_entry_pathname(entry);
    if (!path || !*path)
        return "an entry without a name";
    if (path[0] == '/')
        return "an absolute path";
    const std::vector<std::string> name = partsOf(path);
    if (name.empty())
        return "an entry without a name";
    if (hasDotDot(name))
        return "a path with \"..\"";

    // A hard link is judged by its target before its type; a target of only slashes or "." has no
    // parts and is refused as well.
    if (const char *target = archive_entry_hardlink(entry)) {
        if (target[0] == '/' || hasDotDot(partsOf(target)) || partsOf(target).empty())
            return "a hard link to outside the folder";
        return nullptr;
    }
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR: return nullptr;
    case AE_IFLNK: return symlinkRefusal(name, archive_entry_symlink(entry));
    case AE_IFCHR:
    case AE_IFBLK: return "a device file";
    case AE_IFIFO: return "a named pipe";
    case AE_IFSOCK: return "a socket";
    default: return "an entry of an unknown type";
    }
}

void MakeModeSafe(archive_entry *entry)
{
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    // Masking with 0777 drops the set-uid, set-gid and sticky bits: 04755 becomes 0755, a file at
    // 0444 becomes 0644, a folder at 0500 becomes 0700.
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | (folder ? 0700 : 0600));
}
