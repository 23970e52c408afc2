#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/sha256.h"

namespace platform {

namespace {

// Large enough that the system calls cost little beside the hashing.
constexpr std::size_t kPiece = 1u << 20;

} // namespace

bool Sha256(const void *data, std::size_t size, Sha256Digest &digest) {
  Sha256State *state = Sha256Begin();
  if (state == nullptr) {
    return false;
  }
  const bool hashed = Sha256Update(state, data, size);
  return Sha256End(state, digest) && hashed;
}

bool Sha256File(const std::string &path, Sha256Digest &digest) {
  unsigned long error = 0;
  // Other writers are shut out while the image is read: what is hashed is
  // what was there.
  InputFile *file = OpenForReading(path, error, Sharing::readers);
  if (file == nullptr) {
    return false;
  }
  uint64_t left = 0;
  Sha256State *state = FileSize(file, left, error) ? Sha256Begin() : nullptr;
  bool read = state != nullptr;
  std::vector<unsigned char> piece;
  if (read) {
    piece.resize(static_cast<std::size_t>(left < kPiece ? left : kPiece));
  }
  while (read && left > 0) {
    const std::size_t count = static_cast<std::size_t>(left < kPiece ? left : kPiece);
    read =
        ReadExactly(file, piece.data(), count, error) && Sha256Update(state, piece.data(), count);
    left -= count;
  }
  // A file that grew since its size was taken is not the file that was hashed.
  unsigned char beyond = 0;
  if (read && ReadExactly(file, &beyond, 1, error)) {
    read = false;
  }
  Close(file);
  if (state == nullptr) {
    return false;
  }
  return Sha256End(state, digest) && read;
}

} // namespace platform
