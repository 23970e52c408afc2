// SHA-256 and package signatures through the platform, the catalogue's hash
// attributes, and the image check before a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/image_hashes.h"
#include "catalogue/package_catalogue.h"
#include "catalogue/package_signature.h"
#include "platform/sha256.h"
#include "run/run.h"
#include "test_workdir.h"
#include "upgrade/components.h"
#include "upgrade/flash_command.h"
#include "upgrade/image_check.h"

namespace {

// Writes two lower-case digits per byte, high nibble first, so 0xBA becomes "ba". This matches the
// lower-case form in which the expected digests are written.
std::string Hex(const platform::Sha256Digest &digest) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Turns each pair of hex digits into one byte. The condition i + 1 < size drops an odd final
// digit, so only complete pairs count.
std::string HexBytes(const std::string &hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

struct VectorCase {
  std::string message;
  const char *digest;
};

// The standard test vectors.
TEST(Sha256Test, StandardVectors) {
  const VectorCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const VectorCase &c : cases) {
    platform::Sha256Digest digest{};
    ASSERT_TRUE(platform::Sha256(c.message.data(), c.message.size(), digest));
    EXPECT_EQ(Hex(digest), c.digest) << c.message.size() << " bytes";
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  const std::string message(1000000, 'a');
  // The state from Sha256Begin is passed to every Update and then to End.
  platform::Sha256State *state = platform::Sha256Begin();
  ASSERT_NE(state, nullptr);
  // Pieces of 999 bytes do not divide the 64-byte block, so most pieces end partway through a
  // block. Since 1001 × 999 is 999999, the last piece holds just 1 byte.
  for (std::size_t at = 0; at < message.size(); at += 999) {
    const std::size_t count = std::min<std::size_t>(999, message.size() - at);
    ASSERT_TRUE(platform::Sha256Update(state, message.data() + at, count));
  }
  platform::Sha256Digest digest{};
  ASSERT_TRUE(platform::Sha256End(state, digest));
  EXPECT_EQ(Hex(digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

class Sha256FileTest : public WorkdirTest {};

TEST_F(Sha256FileTest, FilesOfSeveralPiecesAndNone) {
  // Empty, one byte, and more than the reader's piece of 1 MiB.
  const std::size_t sizes[] = {0, 1, (1u << 20) + 7, 3u << 20};
  for (std::size_t size : sizes) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      // A varied byte pattern, so that a piece read twice, skipped or out of order would change
      // the digest.
      bytes[i] = static_cast<char>(i * 131 + 7);
    }
    // trunc makes each size overwrite the previous file completely.
    std::ofstream("image.bin", std::ios::binary | std::ios::trunc) << bytes;
    platform::Sha256Digest from_file{}, from_memory{};
    ASSERT_TRUE(platform::Sha256File("image.bin", from_file)) << size;
    ASSERT_TRUE(platform::Sha256(bytes.data(), bytes.size(), from_memory));
    EXPECT_EQ(from_file, from_memory) << size;
  }
}

TEST_F(Sha256FileTest, MissingFileOrFolderCannotBeHashed) {
  std::filesystem::create_directory("folder");
  platform::Sha256Digest digest{};
  EXPECT_FALSE(platform::Sha256File("missing.bin", digest));
  // A folder is refused just as a missing file is: Sha256File returns false rather than producing
  // a digest.
  EXPECT_FALSE(platform::Sha256File("folder", digest));
}

// A P-256 key pair made with openssl for these tests alone, a second P-256
// key, a P-384 key, and signatures by the first over kMessage: one with
// 32-byte r and s, one where both need the leading zero byte.
constexpr const char *kIntegrityKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAESv1VpupLQt6oef2butfAbzTADryr\n"
    "ys4tI5f9/dwuhbhQnQZnF8TZAra9hqyNTLjPt0uTDcvknqIilSmejbGfZw==\n"
    "-----END PUBLIC KEY-----\n";
constexpr const char *kOtherKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEfNFcq0dCTs12rggN2BVg86qTOcLM\n"
    "G14T3Vyhtgqijqx9EiFrxhCHhNzgzyc6VvESodwaMFczq/0nyFte0hltNg==\n"
    "-----END PUBLIC KEY-----\n";
constexpr const char *kP384Key =
    "-----BEGIN PUBLIC KEY-----\n"
    "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEJzmDUAuLafB62qlMDq0pR9Zba/EXCJZl\n"
    "hH2tg4sczQcci5p0R+eBjq/HUg7JNdpI9HJ9KA8oubC1y74/Qn8hSDZ6DiprOAxS\n"
    "m/p/I1MkYMVPbSHm4XFkpXO1HJ8mVuOu\n"
    "-----END PUBLIC KEY-----\n";
// The signatures cover exactly these bytes, trailing newline included. The one-byte change case
// replaces that newline with "!".
constexpr const char *kMessage = "Quorlin package catalogue\n";
constexpr const char *kIntegritySignature =
    "304402206a1909f0f8b7569e128b42980e2fe492e1f14c11e9d0248cae80fa63c10b33a602205a3546e5f503ee34"
    "f85032cfc637d90a8cbdb884760e4f6e4a8ca4530643ddea";
constexpr const char *kSignatureLeadingZeros =
    "3046022100e138aa051bc57de9a5f3d1648cac76b5eee2effa6b1f99a2decc1cdbe30db94e022100a4236f8e671b"
    "e275084d3932a2b817684e74df19971727d29e30699b048cfe25";

std::string Renamed(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text. When the replacement contains the searched text,
  // as "EC PUBLIC KEY" contains "PUBLIC KEY", the same spot is not found and replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct SignatureCheckCase {
  const char *label;
  std::string key;
  std::string message;
  std::string signature;
  platform::SignatureCheck found;
  // This checks only the signature's shape, apart from whether it verifies. A flipped bit keeps
  // the shape, while a cut-short or padded signature loses it.
  bool der; // in the shape of a DER ECDSA signature
};

TEST(PackageSignatureTest, VerifiesOnlyTheKeysOwnSignatureOverTheSameBytes) {
  using platform::SignatureCheck;
  const std::string good = HexBytes(kIntegritySignature);
  std::string flipped = good;
  // Flips the lowest bit of one byte inside the signature. The DER shape stays valid, but
  // verification must report a mismatch.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  // The sequence's length in the long form where the short one serves.
  std::string long_form(1, good[0]);
  long_form.push_back('\x81');
  // The first byte is kept, then 0x81 is inserted before the original length byte. The length is
  // unchanged but written in long form, which the shape check refuses.
  long_form.append(good, 1);
  // A P-384 key gives key_not_p256 rather than key_malformed. No key, a bare base64 line and a
  // renamed PEM block are all malformed. Text around a proper block is accepted.
  const SignatureCheckCase cases[] = {
      {"good", kIntegrityKey, kMessage, good, SignatureCheck::verified, true},
      {"leading zeros", kIntegrityKey, kMessage, HexBytes(kSignatureLeadingZeros),
       SignatureCheck::verified, true},
      {"key text around the block", std::string("comment\n") + kIntegrityKey + "trailer\n",
       kMessage, good, SignatureCheck::verified, true},
      {"message changed by one byte", kIntegrityKey, "Quorlin package catalogue!", good,
       SignatureCheck::mismatch, true},
      {"empty message", kIntegrityKey, "", good, SignatureCheck::mismatch, true},
      {"other key", kOtherKey, kMessage, good, SignatureCheck::mismatch, true},
      {"P-384 key", kP384Key, kMessage, good, SignatureCheck::key_not_p256, true},
      {"signature bit flipped", kIntegrityKey, kMessage, flipped, SignatureCheck::mismatch, true},
      {"signature cut short", kIntegrityKey, kMessage, good.substr(0, good.size() - 1),
       SignatureCheck::mismatch, false},
      {"signature with a byte after it", kIntegrityKey, kMessage, good + '\0',
       SignatureCheck::mismatch, false},
      {"signature length in long form", kIntegrityKey, kMessage, long_form,
       SignatureCheck::mismatch, false},
      {"empty signature", kIntegrityKey, kMessage, "", SignatureCheck::mismatch, false},
      {"raw r and s, not DER", kIntegrityKey, kMessage, good.substr(4, 32) + good.substr(38, 32),
       SignatureCheck::mismatch, false},
      {"no key", "", kMessage, good, SignatureCheck::key_malformed, true},
      {"not a PEM key", "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE", kMessage, good,
       SignatureCheck::key_malformed, true},
      {"other block name", Renamed(kIntegrityKey, "PUBLIC KEY", "EC PUBLIC KEY"), kMessage, good,
       SignatureCheck::key_malformed, true},
  };
  for (const SignatureCheckCase &c : cases) {
    EXPECT_EQ(
        platform::CheckEcdsaP256Sha256(c.key, c.message.data(), c.message.size(), c.signature),
        c.found)
        << c.label;
    // VerifyEcdsaP256Sha256 must say yes exactly when CheckEcdsaP256Sha256 says verified, and no
    // for every other outcome, including a malformed key.
    EXPECT_EQ(
        platform::VerifyEcdsaP256Sha256(c.key, c.message.data(), c.message.size(), c.signature),
        c.found == SignatureCheck::verified)
        << c.label;
    EXPECT_EQ(IsDerEcdsaSignature(c.signature), c.der) << c.label;
  }
}

struct HashTextCase {
  std::string text;
  bool valid;
};

TEST(ImageHashTest, SixtyFourHexadecimalDigitsInEitherCase) {
  const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  // Exactly 64 hex digits in any mix of case. A missing or extra digit, a leading or trailing
  // space, or a non-hex letter is refused.
  const HashTextCase cases[] = {
      {lower, true},
      {upper, true},
      {upper.substr(0, 32) + lower.substr(32), true},
      {"", false},
      {lower.substr(1), false},
      {lower + "0", false},
      {std::string(" ").append(lower, 1), false},
      {lower.substr(0, 63) + "g", false},
      {lower.substr(0, 63) + " ", false},
  };
  for (const HashTextCase &c : cases) {
    platform::Sha256Digest digest{};
    EXPECT_EQ(ParseSha256Text(c.text, digest), c.valid) << '"' << c.text << '"';
    // Only a text that parses must yield the digest; after a refusal the digest's contents are not
    // checked.
    if (c.valid) {
      EXPECT_EQ(Hex(digest), lower);
    }
  }
}

TEST(ImageHashTest, EveryComponentHasItsAttribute) {
  for (const Component &component : Components()) {
    EXPECT_NE(component.hash_attribute, nullptr) << component.name;
  }
  // STREQ compares the attribute names' text, so the iSCSI image and the boot agent's image read
  // one and the same catalogue attribute.
  EXPECT_STREQ(ComponentFor(FW_ISCSI)->hash_attribute, ComponentFor(FW_ISCSI_BOOT)->hash_attribute);
}

class PackageRowTest : public WorkdirTest {};

// A row keeps each image's hash text by the table's index; an absent
// attribute stays apart from an empty one.
TEST_F(PackageRowTest, KeepsEachImagesHash) {
  // BCSHA256 shows that hash attribute names match in any case. pxeSha256 is present but empty,
  // and IPMI has no hash attribute.
  WriteCatalogue("<nic_fw_package><nic><nic venid=\"1F2B\" devid=\"7A03\" subvenid=\"1E5A\" "
                 "subdevid=\"0A31\" BCSHA256=\"aa\" pxeSha256=\"\" "
                 "iscsiSha256=\"cc\"/></nic></nic_fw_package>");
  FwPackageRecord row;
  ASSERT_EQ(ReadNICFwXmlFile(run().output, run().catalogue,
                             PciIdString(0x1F2B, 0x7A03, 0x1E5A, 0x0A31), row),
            0);
  EXPECT_EQ(row.Hash(*ComponentFor(FW_BOOTCODE)), std::optional<std::string>("aa"));
  // An empty attribute gives an optional holding "", while IPMI's absent one gives no value at
  // all. The image check treats these two differently.
  EXPECT_EQ(row.Hash(*ComponentFor(FW_PXE)), std::optional<std::string>(""));
  EXPECT_EQ(row.Hash(*ComponentFor(FW_ISCSI)), std::optional<std::string>("cc"));
  EXPECT_EQ(row.Hash(*ComponentFor(FW_ISCSI_BOOT)), std::optional<std::string>("cc"));
  EXPECT_FALSE(row.Hash(*ComponentFor(FW_IPMI)).has_value());
}

// The path checked is the word the flash tool gets, on either tool.
TEST_F(PackageRowTest, CheckedPathIsTheOnePassed) {
  // The same selection goes through each adapter family, so the check holds whichever flash tool
  // the family uses.
  const uint32_t families[] = {NIC_TYPE_LEGACY, NIC_TYPE_MF4, NIC_TYPE_MF5};
  for (uint32_t family : families) {
    NicEntry entry{};
    entry.nic_type = family;
    std::snprintf(entry.mac_address, sizeof entry.mac_address, "%s", "001F2B2D0E44");
    UpgradeSelection selection{};
    std::snprintf(selection.image_file[FW_PXE], sizeof selection.image_file[FW_PXE], "%s",
                  "nic_fw/pxe/sub\\a b.rom");
    selection.sel_flags = SEL_PXE | UPG_PXE | FORCE_PXE;
    const std::vector<std::string> words =
        FlashCommandWords(run(), entry, selection, "backup.bin", FW_PXE);
    ASSERT_GE(words.size(), 2u);
    // The image path is the second-to-last word for every family, and it must be exactly the path
    // that the check hashes.
    EXPECT_EQ(FlashImagePath(*ComponentFor(FW_PXE), entry, selection), words[words.size() - 2])
        << family;
  }
}

class ImageCheckTest : public WorkdirTest {
protected:
  // A legacy adapter listed in the catalogue, its PXE image chosen.
  void Prepare(const std::string &hash_attribute) {
    WriteCatalogue("<nic_fw_package><nic><nic venid=\"1F2B\" devid=\"7A03\" subvenid=\"1E5A\" "
                   "subdevid=\"0A31\" pxeFile=\"p.rom\" " +
                   hash_attribute + "/></nic></nic_fw_package>");
    std::filesystem::create_directories("nic_fw/pxe");
    // The image holds "abc", whose SHA-256 is the "abc" vector that the cases below write into the
    // catalogue.
    std::ofstream("nic_fw/pxe/p.rom", std::ios::binary) << "abc";
    entry_.nic_type = NIC_TYPE_LEGACY;
    entry_.vendor_id = 0x1F2B;
    entry_.device_id = 0x7A03;
    entry_.subsys_vendor_id = 0x1E5A;
    entry_.subsys_device_id = 0x0A31;
    std::snprintf(selection_.image_file[FW_PXE], sizeof selection_.image_file[FW_PXE], "%s",
                  "nic_fw/pxe/p.rom");
    FwPackageRecord row;
    // Looking the adapter up loads the new catalogue into run().catalogue before the check runs.
    // The ASSERT stops the case if the row is missing.
    ASSERT_EQ(ReadNICFwXmlFile(run().output, run().catalogue,
                               PciIdString(0x1F2B, 0x7A03, 0x1E5A, 0x0A31), row),
              0);
  }

  NicEntry entry_{};
  UpgradeSelection selection_{};
};

struct CheckCase {
  const char *label;
  std::string attribute;
  bool writes;
};

TEST_F(ImageCheckTest, WritesOnlyWhatMatchesOrCarriesNoHash) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // A missing hash, or a hash only for another component, lets the image be written. An empty or
  // short hash is refused with the same message as a wrong one.
  const CheckCase cases[] = {
      {"no hash", "", true},
      {"matching", "pxeSha256=\"" + abc + "\"", true},
      {"matching, name in other case", "PXESHA256=\"" + abc + "\"", true},
      {"another component's hash only", "bcSha256=\"" + std::string(64, '0') + "\"", true},
      {"not matching", "pxeSha256=\"" + std::string(64, '0') + "\"", false},
      {"empty", "pxeSha256=\"\"", false},
      {"too short", "pxeSha256=\"" + abc.substr(2) + "\"", false},
  };
  for (const CheckCase &c : cases) {
    // The log stays open across the cases: only the catalogue and the
    // outcome are reset.
    run().catalogue.clear();
    run().outcome.bits &= ~static_cast<uint32_t>(RUN_ERRORS);
    Prepare(c.attribute);
    const std::string printed = Console([&] {
      EXPECT_EQ(ImageMatchesPackage(run(), *ComponentFor(FW_PXE), entry_, selection_), c.writes)
          << c.label;
    });
    // A refused image must also mark the run as having errors, and an accepted one must not.
    EXPECT_EQ(run().outcome.Has(RUN_ERRORS), !c.writes) << c.label;
    EXPECT_EQ(printed, c.writes ? ""
                                : "ERROR: Image file nic_fw/pxe/p.rom does not match its SHA-256 "
                                  "in the package - not written!\n")
        << c.label;
  }
}

TEST_F(ImageCheckTest, UnreadableImageIsNotWritten) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  Prepare("pxeSha256=\"" + abc + "\"");
  // The catalogue still has a hash but the image is gone. The image cannot be hashed, so it must
  // not be written, and the run must record an error.
  std::filesystem::remove("nic_fw/pxe/p.rom");
  Console(
      [&] { EXPECT_FALSE(ImageMatchesPackage(run(), *ComponentFor(FW_PXE), entry_, selection_)); });
  EXPECT_TRUE(run().outcome.Has(RUN_ERRORS));
}

} // namespace
