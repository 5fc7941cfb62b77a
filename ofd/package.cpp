/*
 * Holds a ZIP package as an ordered list of in-memory members, read and written through libzip.
 * Read opens the bytes through a buffer source and checks every entry's name, uniqueness and
 * declared size against the PackageBounds before inflating any; then Inflate reads the files in
 * archive order, and folders are checked but never stored. Find and Put match members by exact
 * name in a linear scan. Write deflates the members into a fresh in-memory archive and copies its
 * bytes out, with unique_ptr deleters releasing handles on every early return.
 */
#include "ofd/package.h"

#include <zip.h>

#include <memory>
#include <set>

#include "ofd/limits.h"
#include "ofd/package_path.h"

namespace oesqx::ofd {
namespace {

struct ArchiveCloser {
  // zip_discard frees the archive without writing any change; Write releases the pointer after a
  // successful zip_close, since that call has already freed it.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct SourceFreer {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using ArchiveFile = std::unique_ptr<zip_file_t, FileCloser>;
using Source = std::unique_ptr<zip_source_t, SourceFreer>;

std::string ZipError(zip_error_t* e) {
  const std::string text = zip_error_strerror(e);
  zip_error_fini(e);
  return text;
}

// Opens the ZIP bytes for reading; the archive keeps the source.
Archive OpenArchive(const uint8_t* data, size_t size, std::string* error) {
  zip_error_t e;
  zip_error_init(&e);
  Source source(zip_source_buffer_create(data, size, 0, &e));
  if (!source) {
    *error = "not a package: " + ZipError(&e);
    return nullptr;
  }
  Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &e));
  // On failure libzip leaves the source with the caller, so the unique_ptr still frees it here.
  if (!archive) {
    *error = "not a package (a ZIP file): " + ZipError(&e);
    return nullptr;
  }
  source.release();  // owned by the archive now
  zip_error_fini(&e);
  return archive;
}

// Inflates one member, taking at most one byte more than it declares.
bool Inflate(zip_t* archive, zip_uint64_t index, const std::string& name, size_t declared, Bytes* out,
             std::string* error) {
  ArchiveFile file(zip_fopen_index(archive, index, 0));
  if (!file) {
    *error = name + ": cannot be read: " + zip_strerror(archive);
    return false;
  }
  // One byte of room beyond the declared size lets an oversize member show itself: declared 10
  // with 12 real bytes reads 11, and 11 != 10 refuses it; a short member ends on n == 0 with got
  // below declared.
  out->resize(declared + 1);
  size_t got = 0;
  while (got < out->size()) {
    const zip_int64_t n = zip_fread(file.get(), out->data() + got, out->size() - got);
    if (n < 0) {
      *error = name + ": damaged: " + zip_file_strerror(file.get());
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != declared) {
    *error = name + ": holds another size than its entry declares";
    return false;
  }
  out->resize(got);
  return true;
}

}  // namespace

bool Package::Read(const uint8_t* data, size_t size, std::string* error, const PackageBounds& bounds) {
  members_.clear();
  if (size == 0) {
    *error = "not a package: the file is empty";
    return false;
  }
  Archive archive = OpenArchive(data, size, error);
  if (!archive) return false;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > bounds.members) {
    *error = "the package has more than " + std::to_string(bounds.members) + " members";
    return false;
  }
  // Every name and declared size is checked before anything is inflated.
  struct Entry {
    zip_uint64_t index;
    std::string name;
    size_t size;
  };
  std::vector<Entry> entries;
  std::set<std::string> names;
  size_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      *error = "member " + std::to_string(i + 1) + ": damaged entry";
      return false;
    }
    const std::string name = st.name;
    if (!IsSafeMemberName(name)) {
      *error = "member \"" + name.substr(0, kMaxNameLength) + "\": a name that leaves the package or is not allowed";
      return false;
    }
    if (!names.insert(name).second) {
      *error = name + ": named twice in the package";
      return false;
    }
    // A name ending in '/' is a folder: it is neither sized nor inflated, which is why Find never
    // returns one.
    if (name.back() == '/') continue;
    // Each size is checked alone and then added to the running total, so with the defaults five
    // members of 60 MiB each pass singly, but the fifth lifts the total to 300 MiB, above 256, and
    // is refused.
    if (st.size > bounds.member_size || total + st.size > bounds.total_size) {
      *error = name + ": inflates beyond the bounds of a package (" + std::to_string(bounds.member_size >> 20) +
               " MiB a member, " + std::to_string(bounds.total_size >> 20) + " MiB in all)";
      return false;
    }
    total += st.size;
    entries.push_back({i, name, static_cast<size_t>(st.size)});
  }
  for (const Entry& e : entries) {
    Member m{e.name, {}};
    if (!Inflate(archive.get(), e.index, e.name, e.size, &m.data, error)) {
      // No partial package is left behind when a later member fails.
      members_.clear();
      return false;
    }
    members_.push_back(std::move(m));
  }
  return true;
}

const Bytes* Package::Find(const std::string& name) const {
  for (const Member& m : members_) {
    if (m.name == name) return &m.data;
  }
  return nullptr;
}

void Package::Put(const std::string& name, Bytes data) {
  for (Member& m : members_) {
    if (m.name == name) {
      m.data = std::move(data);
      return;
    }
  }
  members_.push_back({name, std::move(data)});
}

bool Package::Write(Bytes* out, std::string* error) const {
  zip_error_t e;
  zip_error_init(&e);
  Source target(zip_source_buffer_create(nullptr, 0, 0, &e));
  if (!target) {
    *error = "cannot make a package: " + ZipError(&e);
    return false;
  }
  Archive archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &e));
  if (!archive) {
    *error = "cannot make a package: " + ZipError(&e);
    return false;
  }
  zip_error_fini(&e);
  // The archive drops its reference on zip_close; keep adds one so the buffer source and its bytes
  // survive for the read-back below.
  zip_source_keep(target.get());  // read back after the archive is closed
  for (const Member& m : members_) {
    // With freep 0 the source points into m.data without copying, so the members must stay
    // untouched until zip_close, which runs below in this call.
    zip_source_t* src = zip_source_buffer(archive.get(), m.data.data(), m.data.size(), 0);
    if (src == nullptr || zip_file_add(archive.get(), m.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add leaves a refused source to the caller, so it is freed here.
      if (src != nullptr) zip_source_free(src);
      *error = m.name + ": cannot be added: " + zip_strerror(archive.get());
      return false;
    }
  }
  if (zip_close(archive.get()) != 0) {
    *error = std::string("cannot write the package: ") + zip_strerror(archive.get());
    return false;
  }
  archive.release();  // zip_close freed it
  zip_stat_t st;
  if (zip_source_stat(target.get(), &st) != 0 || zip_source_open(target.get()) != 0) {
    *error = "cannot read the written package back";
    return false;
  }
  out->resize(static_cast<size_t>(st.size));
  const zip_int64_t n = zip_source_read(target.get(), out->data(), out->size());
  zip_source_close(target.get());
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    *error = "cannot read the written package back";
    return false;
  }
  return true;
}

}  // namespace oesqx::ofd
