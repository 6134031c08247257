// Compressed MusicXML (.mxl): a zip archive whose META-INF/container.xml
// names the score inside it (the first <rootfile full-path>). Read through
// libzip from memory; every entry read is inflated no further than its bound,
// whatever the archive states of its size.
#include <zip.h>

#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "archive.h"

namespace musicxml {

namespace {

// Gets the score out of a zip held in memory, and builds such a zip in memory. ExtractScore opens
// the archive, reads the container, takes the score's path from it and reads that entry, each step
// needing the one before. PackScore writes three entries of its own or, given an original, walks
// that archive's entries and swaps in the new score. libzip borrows the strings handed to it here
// instead of copying them, so they must stay alive and unchanged until the archive using them is
// closed.
constexpr const char* kContainer = "META-INF/container.xml";
constexpr const char* kMimeType = "application/vnd.recordare.musicxml";

struct ArchiveCloser {
  // Discarding closes without writing, which suits archives opened for reading; PackScore's output
  // stays a raw pointer because it has to go through zip_close.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads one entry, refusing it once it inflates past `bound` bytes.
bool ReadEntry(zip_t* z, const char* entry, size_t bound, std::string& out, std::string& error) {
  zip_int64_t index = zip_name_locate(z, entry, 0);
  if (index < 0) {
    // ExtractScore looks for the opening words "holds no" to add what the entry was for, so change
    // both together.
    error = std::string("holds no ") + entry;
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // Refuses early when the archive states a size over the bound. The size may be absent or wrong,
  // so the loop below counts for itself.
  if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > bound) {
    error = std::string(entry) + " states " + std::to_string(st.size) + " bytes inflated, more than the " +
            std::to_string(bound) + " a score may hold";
    return false;
  }
  std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
  if (!f) {
    error = std::string(entry) + " cannot be read: " + zip_strerror(z);
    return false;
  }
  out.clear();
  char chunk[1 << 16];
  while (true) {
    zip_int64_t got = zip_fread(f.get(), chunk, sizeof chunk);
    if (got < 0) {
      error = std::string(entry) + " cannot be inflated: " + zip_file_strerror(f.get());
      return false;
    }
    if (got == 0) break;
    // Tested before appending, so `out` never exceeds the bound. With a bound of 100000, a chunk
    // of 65536 and one of 34464 fit exactly; one byte more is refused.
    if (out.size() + static_cast<size_t>(got) > bound) {
      error = std::string(entry) + " inflates past " + std::to_string(bound) + " bytes, more than a score may hold";
      return false;
    }
    out.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

std::unique_ptr<zip_t, ArchiveCloser> OpenArchive(const std::string& bytes, std::string& error) {
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 tells libzip not to free the buffer: it still belongs to `bytes`, which must outlive the
  // returned archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  if (!src) {
    error = std::string("cannot be opened as a zip archive: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!z) {
    error = std::string("is not a readable zip archive: ") + zip_error_strerror(&ze);
    // A failed open leaves the source with the caller, while a successful one hands it to the
    // archive; hence the free here and none below.
    zip_source_free(src);
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_error_fini(&ze);
  return std::unique_ptr<zip_t, ArchiveCloser>(z);
}

}  // namespace

bool ExtractScore(const std::string& bytes, std::string& xml, std::string& rootPath, std::string& error,
                  size_t bound) {
  auto z = OpenArchive(bytes, error);
  if (!z) return false;
  std::string container;
  if (!ReadEntry(z.get(), kContainer, kMaxContainerBytes, container, error)) {
    if (error.rfind("holds no", 0) == 0) error += ", the container that names the score";
    return false;
  }
  pugi::xml_document doc;
  // No entities, no doctype: the container is a plain list of files.
  pugi::xml_parse_result r = doc.load_buffer(container.data(), container.size(), pugi::parse_default);
  if (!r) {
    error = std::string(kContainer) + " is not well-formed XML: " + r.description();
    return false;
  }
  // pugixml answers a missing child with a null node and a missing attribute with an empty value,
  // so a gap anywhere in this chain ends as the empty path tested below.
  pugi::xml_node rootfile = doc.child("container").child("rootfiles").child("rootfile");
  rootPath = rootfile.attribute("full-path").value();
  if (rootPath.empty()) {
    error = std::string(kContainer) + " names no score (<rootfiles><rootfile full-path=...>)";
    return false;
  }
  if (!ReadEntry(z.get(), rootPath.c_str(), bound, xml, error)) {
    if (error.rfind("holds no", 0) == 0) error = "holds no " + rootPath + ", the score its container names";
    return false;
  }
  return true;
}

bool PackScore(const std::string& xml, const std::string& rootPath, const std::string& original,
               std::string& bytes, std::string& error) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!out) {
    error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // zip_close gives up the archive's reference to the source. This second one keeps the finished
  // bytes readable afterwards.
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
  if (!z) {
    error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    zip_source_free(out);
    return false;
  }
  zip_error_fini(&ze);
  // Declared out here because copied entries are read from `in` only when zip_close writes them;
  // closing it earlier would break the copy.
  std::unique_ptr<zip_t, ArchiveCloser> in;
  std::string container;
  if (!original.empty()) {
    in = OpenArchive(original, error);
    if (!in || !ReadEntry(in.get(), kContainer, kMaxContainerBytes, container, error)) {
      zip_discard(z);
      zip_source_free(out);
      return false;
    }
  } else {
    container = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container>\n  <rootfiles>\n"
                            "    <rootfile full-path=\"") + rootPath +
                "\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n  </rootfiles>\n</container>\n";
  }
  // Adds one entry and returns its index, or -1. The data is borrowed until zip_close, and
  // zip_file_add takes over the source only on success, so a failed add frees it here.
  auto add = [&](const char* name, const void* data, size_t size, bool store) {
    zip_source_t* s = zip_source_buffer(z, data, size, 0);
    zip_int64_t i = s ? zip_file_add(z, name, s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      if (s) zip_source_free(s);
      return zip_int64_t{-1};
    }
    if (store && zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0) != 0) return zip_int64_t{-1};
    return i;
  };
  bool ok = true;
  if (!in) {
    // The media type comes first and uncompressed, as readers look for it.
    ok = add("mimetype", kMimeType, std::strlen(kMimeType), true) >= 0 &&
         add(kContainer, container.data(), container.size(), false) >= 0 &&
         add(rootPath.c_str(), xml.data(), xml.size(), false) >= 0;
  } else {
    // The original's entries in their order, each as it was (its compressed
    // bytes and time), but the score.
    zip_int64_t n = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; ok && i < n; ++i) {
      const zip_uint64_t at = static_cast<zip_uint64_t>(i);
      const char* name = zip_get_name(in.get(), at, 0);
      zip_stat_t st;
      zip_stat_init(&st);
      ok = name && zip_stat_index(in.get(), at, 0, &st) == 0;
      if (!ok) break;
      zip_int64_t added;
      if (rootPath == name) {
        added = add(name, xml.data(), xml.size(), false);
      } else {
        // Takes the entry's compressed bytes as they stand, from offset 0 to the end (-1), so
        // nothing is inflated or compressed again.
        zip_source_t* s = zip_source_zip(z, in.get(), at, ZIP_FL_COMPRESSED, 0, -1);
        added = s ? zip_file_add(z, name, s, ZIP_FL_ENC_GUESS) : -1;
        if (added < 0 && s) zip_source_free(s);
      }
      ok = added >= 0;
      // Without this the entry would not keep its recorded time. It applies to the replaced score
      // as well.
      if (ok && (st.valid & ZIP_STAT_MTIME)) ok = zip_file_set_mtime(z, static_cast<zip_uint64_t>(added), st.mtime, 0) == 0;
    }
  }
  // A successful zip_close frees `z`; a failed one leaves it open, so both kinds of failure still
  // read its error and then discard it.
  if (!ok || zip_close(z) != 0) {
    error = std::string("the archive cannot be made: ") + zip_strerror(z);
    zip_discard(z);
    zip_source_free(out);
    return false;
  }
  bool read = zip_source_open(out) == 0;
  if (read) {
    // The size is found by seeking to the end, and the position must go back to the start before
    // reading. A negative size from a failed tell leaves `bytes` empty and makes the read count as
    // failed.
    zip_source_seek(out, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    bytes.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    read = size >= 0 && zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
    zip_source_close(out);
  }
  zip_source_free(out);
  if (!read) error = "the archive cannot be made";
  return read;
}

}  // namespace musicxml
