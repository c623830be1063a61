// The file and mount steps the launcher builds its machine from; each throws
// SimError naming the path when it fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k5sim {

std::string MakeDirectory(const std::string& path, unsigned mode = 0755);  // returns path
void MakeDirectories(const std::string& path);                             // with missing parents
void WriteFile(const std::string& path, std::string_view content);
void MakeSymlink(const std::string& target, const std::string& link);
void RemovePath(const std::string& path);  // a file, a symlink, or a whole tree
std::vector<std::string> DirectoryEntries(const std::string& path);  // without . and ..

void MountTmpfs(const std::string& target, const std::string& options);
void BindMountTree(const std::string& source, const std::string& target);

}  // namespace k5sim
