#include "platform/updater/package_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using platform::updater::PackageFile;

fs::path make_temp_dir(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string();
  return ::mkdtemp(pattern.data());
}

std::set<fs::path> entries(const fs::path& dir) { return {fs::directory_iterator(dir), fs::directory_iterator()}; }

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Package directories beside an AppImage, and what else may lie there.
class PackageDirs : public ::testing::Test {
 protected:
  PackageDirs() : home(make_temp_dir("ombrix-package-XXXXXX")), elsewhere(make_temp_dir("ombrix-elsewhere-XXXXXX")) {
    write(target, "the AppImage");
    write(elsewhere / "new", "not the package's");
    write(elsewhere / "keep", "not the package's");
  }
  ~PackageDirs() override {
    fs::remove_all(home);
    fs::remove_all(elsewhere);
  }

  fs::path home, elsewhere;
  fs::path target = home / "Ombrix_Assistant.AppImage";
};

TEST_F(PackageDirs, AnAbandonedDirectoryGoesWithWhatItHoldsButNotWhatItsLinksName) {
  auto held = PackageFile::create_beside(target);
  ASSERT_TRUE(held) << held.error();
  const fs::path abandoned = home / ".Ombrix_Assistant.AppImage.update-Ab12xZ";
  fs::create_directory(abandoned);
  write(abandoned / "new", "half a package");
  fs::create_symlink(elsewhere / "keep", abandoned / "old");
  fs::create_directory_symlink(elsewhere, abandoned / "dir-link");
  fs::create_directory(abandoned / "empty");

  auto created = PackageFile::create_beside(target);
  ASSERT_TRUE(created) << created.error();
  const std::set<fs::path> expected{target, held->path().parent_path(), created->path().parent_path()};
  EXPECT_EQ(entries(home), expected);  // the one this process holds stays
  EXPECT_EQ(entries(elsewhere), (std::set<fs::path>{elsewhere / "new", elsewhere / "keep"}));
}

TEST_F(PackageDirs, NothingElseBesideTheAppImageIsTouched) {
  const std::string ours = ".Ombrix_Assistant.AppImage.update-";
  fs::create_directory_symlink(elsewhere, home / (ours + "link01"));
  write(home / (ours + "file01"), "a file");
  const std::string others[] = {ours + "Ab12xZ.bak", ours + "Ab12x", ours + "Ab-2xZ", ".Other.AppImage.update-Ab12xZ",
                           ".Ombrix_Assistant.AppImage.update-x.AppImage.update-Ab12xZ", ours.substr(1) + "Ab12xZ"};
  for (const auto& name : others) {
    fs::create_directory(home / name);
    write(home / name / "new", "someone else's");
  }
  const auto before = entries(home);

  auto created = PackageFile::create_beside(target);
  ASSERT_TRUE(created) << created.error();
  auto after = entries(home);
  EXPECT_EQ(after.erase(created->path().parent_path()), 1u);
  EXPECT_EQ(after, before);
  for (const auto& name : others) EXPECT_TRUE(fs::exists(home / name / "new")) << name;
  EXPECT_EQ(entries(elsewhere), (std::set<fs::path>{elsewhere / "new", elsewhere / "keep"}));
}

}  // namespace
