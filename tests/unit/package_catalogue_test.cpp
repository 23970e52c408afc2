/*
 * Checks how ReadNICFwXmlFile finds a firmware package row by its PCI id key in
 * ./nic_fw/NICFWData.xml and what it prints when it cannot. The helpers build catalogue text from
 * the inside out: Row makes one adapter element, Group wraps rows, Catalogue adds the declaration
 * and root, and Resaved rewrites the text in another encoding. Each test writes that text through
 * WriteCatalogue, then calls Lookup, which returns the captured console output while the result
 * and record come back through references. The loaded table lives in run().catalogue for the whole
 * test, so the order of lookups and file changes within one test decides what is read. Further
 * tests compare the encoding guess and NUL detection with pugixml's own rules, and check how file
 * kinds and PCI id text are handled.
 */
#include "catalogue/package_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/xml_file.h"
#include "test_workdir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// The expected outputs compare byte for byte. This text opens with two blank lines and has no
// space after "failed.", and the cases append the error number and a newline straight after it.
const std::string kLoadFailurePrefix =
    "\n\nLoading configuration file ./nic_fw/NICFWData.xml failed.Error code: ";
// The missing-file text ends without a newline, so the NotFound text that follows in every
// expected output starts right after "available.".
const std::string kFileMissing =
    kLoadFailurePrefix +
    "10\nFile Not found!- Please make sure ./nic_fw/NICFWData.xml is available.";

// The key appears exactly as it was passed to the lookup, so each case builds its expected text
// from the same key it looks up.
std::string NotFound(const std::string &key) {
  return "PCI Id " + key + " details could not find with ./nic_fw/NICFWData.xml\n";
}

// A full row of the package with the given ids and name.
std::string Row(const std::string &ids, const std::string &name, const std::string &extra = "") {
  // Every image attribute is present, so a found row has all its fields. The name is inserted
  // unescaped, which lets a case pass entity references and raw white space through to the reader,
  // and `extra` lands just before the closing "/>".
  return "<nic " + ids + " name=\"" + name +
         "\" bootcode=\"5.2.3\" bcFile=\"bc.bin\" pxe=\"21.6.1\" pxeFile=\"pxe.bin\""
         " clp=\"n/a\" clpFile=\"n/a\" ipmi=\"n/a\" ipmiFile=\"n/a\" iscsi=\"4.1.2\""
         " iscsiFile=\"is.bin\" ncsi=\"n/a\" ncsiFile=\"n/a\" ump=\"1.2.3\" umpFile=\"ump.bin\"" +
         extra + "/>";
}

// Upper-case, four-digit ids whose key, below, joins them with hyphens in the order vendor,
// device, subsystem vendor, subsystem device.
const std::string kIds = "venid=\"1F2B\" devid=\"7A51\" subvenid=\"1E5A\" subdevid=\"0A11\"";
const std::string kKey = "1F2B-7A51-1E5A-0A11";

// The body sits on its own line between the root's tags, and the declaration comes first, which
// Resaved and the Latin-1 case both depend on.
std::string Catalogue(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<nic_fw_package version=\"3\">\n" + body +
         "\n</nic_fw_package>\n";
}

// The reader only accepts a row that is a nic element inside a nic group directly under the root.
// The cases with a flat row, upper-case names or an extra level of nesting all end in not-found.
std::string Group(const std::string &rows) { return "<nic>" + rows + "</nic>"; }

// The catalogue as an editor saving it in another encoding leaves it: the
// declaration still says UTF-8.
std::string Resaved(const std::string &body, std::size_t unit, bool big_endian, bool bom) {
  std::string text = Catalogue(body);
  // The first "?>" is the declaration's end, because Catalogue puts the declaration first. The
  // attribute therefore follows version="1.0" while the bytes themselves are about to be put into
  // another encoding.
  text.insert(text.find("?>"), " encoding=\"utf-8\"");
  return Widened(text, unit, big_endian, bom);
}

class CatalogueTest : public WorkdirTest {
protected:
  // Looks `key` up and returns the console output.
  std::string Lookup(const std::string &key, int &result, FwPackageRecord &record) {
    // The lookup writes its messages to run().output, and Console returns what reached the console
    // while the lambda ran. Because run().catalogue persists, a second Lookup in one test may
    // answer from the table already loaded.
    return Console([&] { result = ReadNICFwXmlFile(run().output, run().catalogue, key, record); });
  }
};

struct LookupCase {
  const char *what;
  // An empty string can never be a catalogue the cases need, so it serves as the sign to leave the
  // file unwritten and take the missing-file path.
  std::string catalogue; // empty: no file at all
  std::string key;
  int result;
  // For a failed lookup this stays "untouched", which shows that the reader leaves the caller's
  // record alone unless a row matches.
  std::string name; // of the row found, or the record's untouched name
  std::string output;
};

// Each LookupCase runs as its own test on a fresh work folder, so no loaded table carries over
// from one case to the next.
class CatalogueLookupTest : public CatalogueTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(CatalogueLookupTest, FindsOrReports) {
  const LookupCase &c = GetParam();
  // Only cases with text write a file; the missing_file case relies on no file having been
  // created.
  if (!c.catalogue.empty()) {
    WriteCatalogue(c.catalogue);
  }
  FwPackageRecord record;
  record.name = "untouched";
  // Starting at -1, a value neither 0 nor 1, shows that the call always stores a result.
  int result = -1;
  std::string output = Lookup(c.key, result, record);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(record.name, c.name);
  EXPECT_EQ(output, c.output);
}

// The ids in a row are compared as text. A short id is padded on the left with zeros to four
// characters and keeps its case: "ab" becomes "00ab", so upper-case "1f2b" never meets "1F2B". A
// longer id stays whole. When rows repeat, the later one wins, both within a group and across
// groups. Element names must match in case, but attribute names need not. Each load failure prints
// the prefix, its own number and then the not-found line. The what field becomes the test name, so
// it must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogueLookupTest,
    testing::Values(
        LookupCase{"upper_case_ids", Catalogue(Group(Row(kIds, "Model A"))), kKey, 0, "Model A",
                   ""},
        LookupCase{
            "lower_case_ids_never_match",
            Catalogue(Group(Row("venid=\"1f2b\" devid=\"7a51\" subvenid=\"1e5a\" subdevid=\"0a11\"",
                                "low"))),
            kKey, 1, "untouched", NotFound(kKey)},
        LookupCase{"lower_case_ids_pad_as_written",
                   Catalogue(Group(Row("venid=\"ab\" devid=\"7A51\" subvenid=\"1E5A\" "
                                       "subdevid=\"A11\"",
                                       "low"))),
                   "00ab-7A51-1E5A-0A11", 0, "low", ""},
        LookupCase{
            "three_digit_ids_padded",
            Catalogue(Group(Row("venid=\"1F2B\" devid=\"1A2\" subvenid=\"1E5A\" subdevid=\"A11\"",
                                "short"))),
            "1F2B-01A2-1E5A-0A11", 0, "short", ""},
        LookupCase{
            "longer_ids_kept_whole",
            Catalogue(Group(
                Row("venid=\"01F2B\" devid=\"7A51\" subvenid=\"1E5A\" subdevid=\"0A11\"", "long"))),
            "01F2B-7A51-1E5A-0A11", 0, "long", ""},
        LookupCase{"later_row_wins_within_a_group",
                   Catalogue(Group(Row(kIds, "first") + Row(kIds, "second"))), kKey, 0, "second",
                   ""},
        LookupCase{"later_row_wins_across_groups",
                   Catalogue(Group(Row(kIds, "first")) + Group(Row(kIds, "second"))), kKey, 0,
                   "second", ""},
        LookupCase{"row_directly_under_root_ignored", Catalogue(Row(kIds, "flat")), kKey, 1,
                   "untouched", NotFound(kKey)},
        LookupCase{"upper_case_row_element_ignored",
                   Catalogue(Group("<NIC " + kIds + " name=\"upper\"/>")), kKey, 1, "untouched",
                   NotFound(kKey)},
        LookupCase{"upper_case_group_element_ignored",
                   Catalogue("<NIC>" + Row(kIds, "upper") + "</NIC>"), kKey, 1, "untouched",
                   NotFound(kKey)},
        LookupCase{"row_too_deep_ignored", Catalogue(Group(Group(Row(kIds, "deep")))), kKey, 1,
                   "untouched", NotFound(kKey)},
        LookupCase{"other_elements_skipped",
                   Catalogue("<info/><nic><!-- c --><other/>" + Row(kIds, "Model A") + "</nic>"),
                   kKey, 0, "Model A", ""},
        LookupCase{"attribute_names_in_any_case",
                   Catalogue(Group("<nic VENID=\"1F2B\" DevId=\"7A51\" subVenId=\"1E5A\" "
                                   "SUBDEVID=\"0A11\" NAME=\"Mixed\"/>")),
                   kKey, 0, "Mixed", ""},
        LookupCase{"first_of_a_repeated_id_forms_the_key",
                   Catalogue(Group(Row("venid=\"1F2B\" VENID=\"9999\" devid=\"7A51\" "
                                       "subvenid=\"1E5A\" subdevid=\"0A11\" DEVID=\"9999\"",
                                       "first ids"))),
                   kKey, 0, "first ids", ""},
        LookupCase{"values_decoded_and_white_space_made_spaces",
                   Catalogue(Group(Row(kIds, "Dual\tPort\r\n10GbE &amp; iSCSI&#x21;"))), kKey, 0,
                   "Dual Port 10GbE & iSCSI!", ""},
        LookupCase{"missing_file", "", kKey, 1, "untouched", kFileMissing + NotFound(kKey)},
        LookupCase{"malformed_file", "<nic_fw_package><nic><nic name=\"x\"></nic_fw_package>", kKey,
                   1, "untouched", kLoadFailurePrefix + "39\n" + NotFound(kKey)},
        LookupCase{"bad_attribute", "<nic_fw_package><nic><nic name=x/></nic></nic_fw_package>",
                   kKey, 1, "untouched", kLoadFailurePrefix + "37\n" + NotFound(kKey)},
        LookupCase{"unterminated_cdata", "<nic_fw_package><nic><![CDATA[x</nic></nic_fw_package>",
                   kKey, 1, "untouched", kLoadFailurePrefix + "33\n" + NotFound(kKey)},
        LookupCase{"other_root", "<package>" + Group(Row(kIds, "A")) + "</package>", kKey, 1,
                   "untouched", kLoadFailurePrefix + "11\n" + NotFound(kKey)},
        LookupCase{"empty_file", "\n", kKey, 1, "untouched",
                   kLoadFailurePrefix + "11\n" + NotFound(kKey)},
        // No XML text holds a NUL byte: a file with one is refused, wherever
        // it is, with a number of its own, rather than read up to it.
        LookupCase{"nul_then_markup_after_the_document",
                   Catalogue(Group(Row(kIds, "A"))) + std::string("\0<", 2), kKey, 1, "untouched",
                   kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"nul_then_text_after_the_document",
                   Catalogue(Group(Row(kIds, "A"))) + std::string("\0x", 2), kKey, 1, "untouched",
                   kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"nul_inside_a_value", Catalogue(Group(Row(kIds, std::string("A\0B", 3)))), kKey,
                   1, "untouched", kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"nul_first", std::string("\0\n", 2) + Catalogue(Group(Row(kIds, "A"))), kKey, 1,
                   "untouched", kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        // A zero byte and then "<" begin UTF-16BE by the reader's rule: no
        // NUL character, but no catalogue either.
        LookupCase{"zero_byte_then_lt_is_utf16be",
                   std::string("\0", 1) + Catalogue(Group(Row(kIds, "A"))), kKey, 1, "untouched",
                   kLoadFailurePrefix + "36\n" + NotFound(kKey)},
        // UTF-16 and UTF-32 are found by the byte order mark or the first
        // "<", whatever the declaration says; Latin-1 by the declaration.
        // Every value reaches the program as UTF-8.
        LookupCase{"utf16le_byte_order_mark",
                   Resaved(Group(Row(kIds, "Mod\xE8le A")), 2, false, true), kKey, 0,
                   "Mod\xC3\xA8le A", ""},
        LookupCase{"utf16be_byte_order_mark",
                   Resaved(Group(Row(kIds, "Mod\xE8le A")), 2, true, true), kKey, 0,
                   "Mod\xC3\xA8le A", ""},
        LookupCase{"utf16le_without_a_mark", Resaved(Group(Row(kIds, "A")), 2, false, false), kKey,
                   0, "A", ""},
        LookupCase{"utf32be_byte_order_mark", Resaved(Group(Row(kIds, "A")), 4, true, true), kKey,
                   0, "A", ""},
        LookupCase{"latin1_declared",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                       Catalogue(Group(Row(kIds, "Mod\xE8le A"))).substr(21),
                   kKey, 0, "Mod\xC3\xA8le A", ""},
        // A unit cut short at the end is no character: dropped, as the
        // reader does.
        LookupCase{"utf16le_odd_zero_byte_at_the_end",
                   Resaved(Group(Row(kIds, "A")), 2, false, true) + std::string("\0", 1), kKey, 0,
                   "A", ""},
        LookupCase{"utf16le_nul_character_inside_a_value",
                   Resaved(Group(Row(kIds, std::string("A\0B", 3))), 2, false, true), kKey, 1,
                   "untouched", kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"utf16be_nul_character_after_the_document",
                   Resaved(Group(Row(kIds, "A")) + std::string("\0", 1), 2, true, true), kKey, 1,
                   "untouched", kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"utf32le_nul_character",
                   Resaved(Group(Row(kIds, std::string("A\0B", 3))), 4, false, true), kKey, 1,
                   "untouched", kLoadFailurePrefix + "41\n" + NotFound(kKey)},
        LookupCase{"all_zero_identity", Catalogue(Group(Row(kIds, "A"))), "0000-0000-0000-0000", 1,
                   "untouched", NotFound("0000-0000-0000-0000")}),
    [](const testing::TestParamInfo<LookupCase> &p) { return p.param.what; });

// The encoding is found once, by the reader's own rule, and the text parsed
// in it: for every start, the one the reader itself would guess.
TEST(XmlEncodingTest, FoundAsTheReaderFindsIt) {
  // Only the start of the declaration is shared. Each case then varies the quoting, spacing, case
  // or spelling of the encoding value, or breaks the declaration.
  const std::string decl = "<?xml version=\"1.0\" encoding=";
  // The inputs cover empty and cut-short text, every byte order mark, zero-byte patterns with no
  // mark, and declarations that pugixml may or may not honour. Agreement is what is checked, not
  // one particular answer.
  const std::string cases[] = {
      "",
      "<a/",
      "<a/>",
      std::string("\xFF\xFE<\0", 4),
      std::string("\xFE\xFF\0<", 4),
      std::string("\xFF\xFE\0\0<\0\0\0", 8),
      std::string("\0\0\xFE\xFF\0\0\0<", 8),
      "\xEF\xBB\xBF<a/>",
      std::string("<\0?\0x\0", 6),
      std::string("\0<\0?\0x", 6),
      std::string("<\0a\0", 4),
      std::string("\0<\0a", 4),
      std::string("<\0\0\0a\0\0\0", 8),
      std::string("\0\0\0<\0\0\0a", 8),
      std::string("\xFF\xFE", 2), // too short for any guess
      decl + "\"utf-8\"?><a/>",
      decl + "\"ISO-8859-1\"?><a/>",
      decl + "'iso-8859-1'?><a/>",
      decl + "\"ISO-8859-15\"?><a/>",
      decl + "\"iso_8859-1\"?><a/>",
      decl + "\"LATIN1\"?><a/>",
      decl + "\"Latin-1\"?><a/>",
      decl + "\"latin1'?><a/>",
      decl + " \t \"latin1\"?><a/>",
      "<?xml version=\"1.0\" encoding = \"latin1\"?><a/>",
      "<?xml version=\"1.0?\" encoding=\"latin1\"?><a/>",
      "<?xml\tencoding=\"latin1\"?><a/>",
      "<?xmlencoding=\"latin1\"?><a/>",
      "<?xml version=\"1.0\" enc=\"latin1\" encoding=\"latin1\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"latin1",
      " <?xml version=\"1.0\" encoding=\"latin1\"?><a/>",
  };
  for (const std::string &text : cases) {
    pugi::xml_document document;
    // parse_minimal still reports the encoding pugixml chose, even for text it fails to parse, so
    // every input has a reference answer.
    const pugi::xml_encoding guessed =
        document.load_buffer(text.data(), text.size(), pugi::parse_minimal).encoding;
    EXPECT_EQ(XmlEncodingOf(text.data(), text.size()), guessed) << testing::PrintToString(text);
  }
}

// A NUL character is a whole zero unit of the encoding's own width. Zero bytes that straddle two
// units, or a unit cut short at the end, do not count: "<\0\0a\0" as UTF-16LE splits into "<" and
// "a", and a final lone byte is dropped.
TEST(XmlEncodingTest, ANulCharacterIsAZeroUnitOfTheEncoding) {
  const struct {
    std::string text;
    pugi::xml_encoding encoding;
    bool nul;
  } cases[] = {
      {"<a/>", pugi::encoding_utf8, false},
      {std::string("<a/>\0", 5), pugi::encoding_utf8, true},
      {std::string("\0", 1), pugi::encoding_latin1, true},
      {std::string("<\0a\0", 4), pugi::encoding_utf16_le, false},
      {std::string("<\0\0\0", 4), pugi::encoding_utf16_le, true},
      {std::string("\0<\0\0", 4), pugi::encoding_utf16_be, true},
      {std::string("<\0\0a\0", 5), pugi::encoding_utf16_le, false}, // zeros across two units
      {std::string("<\0\0", 3), pugi::encoding_utf16_le, false},    // a cut unit
      {std::string("<\0\0\0\0\x01\0\0", 8), pugi::encoding_utf32_le, false},
      {std::string("<\0\0\0\0\0\0\0", 8), pugi::encoding_utf32_le, true},
      {std::string("\0\0\0<\0\0\0\0", 8), pugi::encoding_utf32_be, true},
      {std::string("<\0\0\0\0\0\0", 7), pugi::encoding_utf32_le, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(HoldsNulCharacter(c.text.data(), c.text.size(), c.encoding), c.nul)
        << testing::PrintToString(c.text);
  }
}

TEST_F(CatalogueTest, RowFieldsAndMissingAttributes) {
  // PXEFILE tests that attribute names match in any case. bcFile is missing, and clpFile comes
  // after clp to show that attribute order does not matter. The second name attribute is ignored.
  WriteCatalogue(Catalogue(Group("<nic " + kIds +
                                 " name=\"Model A\" bootcode=\"5.2.3\" pxe=\"21.6.1\" "
                                 "PXEFILE=\"p.bin\" clp=\"n/a\" ipmi=\"1.4\" ipmiFile=\"i.bin\" "
                                 "iscsi=\"4.1.2\" iscsiFile=\"s.bin\" ncsi=\"2.1.5\" "
                                 "ncsiFile=\"n.bin\" ump=\"1.2.3\" umpFile=\"u.bin\" "
                                 "clpFile=\"c.bin\" name=\"second name\"/>")));
  FwPackageRecord record;
  int result = -1;
  // An empty output means the row was found and nothing was printed.
  EXPECT_EQ(Lookup(kKey, result, record), "");
  ASSERT_EQ(result, 0);
  // The first of two attributes with one name counts.
  EXPECT_EQ(record.name, "Model A");
  EXPECT_EQ(record.venid, "1F2B");
  EXPECT_EQ(record.devid, "7A51");
  EXPECT_EQ(record.subvenid, "1E5A");
  EXPECT_EQ(record.subdevid, "0A11");
  EXPECT_EQ(record.Version(FW_BOOTCODE), "5.2.3");
  EXPECT_EQ(record.File(FW_BOOTCODE), " "); // missing: one space, so the image counts as available
  EXPECT_EQ(record.Version(FW_PXE), "21.6.1");
  EXPECT_EQ(record.File(FW_PXE), "p.bin");
  EXPECT_EQ(record.Version(FW_IPMI), "1.4");
  EXPECT_EQ(record.File(FW_IPMI), "i.bin");
  EXPECT_EQ(record.Version(FW_UMP), "1.2.3");
  EXPECT_EQ(record.File(FW_UMP), "u.bin");
  EXPECT_EQ(record.Version(FW_CLP), "n/a");
  EXPECT_EQ(record.File(FW_CLP), "c.bin");
  EXPECT_EQ(record.Version(FW_ISCSI), "4.1.2");
  EXPECT_EQ(record.File(FW_ISCSI), "s.bin");
  // The boot agent's image and the separate one share the attributes.
  EXPECT_EQ(record.Version(FW_ISCSI_BOOT), "4.1.2");
  EXPECT_EQ(record.File(FW_ISCSI_BOOT), "s.bin");
  EXPECT_EQ(record.Version(FW_NCSI), "2.1.5");
  EXPECT_EQ(record.File(FW_NCSI), "n.bin");
}

// The row has no ids at all. The key that matches shows each absent id as "000 ", that is, as one
// space padded on the left with zeros to four characters.
TEST_F(CatalogueTest, MissingIdsPadTheSpace) {
  WriteCatalogue(Catalogue(Group("<nic name=\"no ids\"/>")));
  FwPackageRecord record;
  int result = -1;
  EXPECT_EQ(Lookup("000 -000 -000 -000 ", result, record), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record.name, "no ids");
}

TEST_F(CatalogueTest, SuccessfulLoadHappensOnce) {
  WriteCatalogue(Catalogue(Group(Row(kIds, "Model A"))));
  FwPackageRecord record;
  int result = -1;
  EXPECT_EQ(Lookup(kKey, result, record), "");
  EXPECT_EQ(result, 0);
  // Gone or changed on disk: the table already loaded answers.
  fs::remove("nic_fw/NICFWData.xml");
  const std::string other = "1F2B-7A52-1E5A-0A11";
  // Only the not-found line appears, with no load-failure text, so the table loaded earlier
  // answered. The first key's row is still found after that.
  EXPECT_EQ(Lookup(other, result, record), NotFound(other));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Lookup(kKey, result, record), "");
  EXPECT_EQ(result, 0);
}

TEST_F(CatalogueTest, FailedLoadIsTriedOnEveryLookup) {
  FwPackageRecord record;
  int result = -1;
  // A failed load leaves nothing cached, so every lookup tries the file again and prints the
  // failure again.
  EXPECT_EQ(Lookup(kKey, result, record), kFileMissing + NotFound(kKey));
  const std::string other = "1F2B-7A52-1E5A-0A11";
  EXPECT_EQ(Lookup(other, result, record), kFileMissing + NotFound(other));
  EXPECT_EQ(result, 1);
  // Both messages go to the log as well.
  EXPECT_EQ(LogText(), kFileMissing + NotFound(kKey) + kFileMissing + NotFound(other));
  // Once the file is there the next lookup loads it.
  WriteCatalogue(Catalogue(Group(Row(kIds, "Model A"))));
  EXPECT_EQ(Lookup(kKey, result, record), "");
  EXPECT_EQ(result, 0);
  // The record is filled from the file written after the failures, which the next lookup reads.
  EXPECT_EQ(record.name, "Model A");
}

TEST_F(CatalogueTest, CatalogueWithoutRowsIsLoadedAgain) {
  WriteCatalogue(Catalogue(Group("")));
  FwPackageRecord record;
  int result = -1;
  EXPECT_EQ(Lookup(kKey, result, record), NotFound(kKey));
  // A catalogue with no rows does not count as loaded. The next lookup therefore reads the file
  // again and finds the row written just after.
  EXPECT_FALSE(run().catalogue.loaded);
  WriteCatalogue(Catalogue(Group(Row(kIds, "Model A"))));
  EXPECT_EQ(Lookup(kKey, result, record), "");
  EXPECT_EQ(result, 0);
}

// Only a regular file is opened: a FIFO or a device would block the read or
// never end it, and a folder has no size. Each is refused at once as
// unreadable; a path through a file that is no folder is a missing file.
TEST_F(CatalogueTest, WhatIsNoRegularFileIsRefusedUnopened) {
  const struct {
    const char *what;
    // Captureless lambdas convert to this plain function pointer, and each one returns whether the
    // case could set up its path.
    bool (*make)();
    std::string output;
  } cases[] = {
      {"folder", [] { return fs::create_directories("nic_fw/NICFWData.xml"); },
       kLoadFailurePrefix + "20\n"},
      {"nic_fw_a_file", [] { return std::ofstream("nic_fw", std::ios::binary).good(); },
       kFileMissing},
#ifndef _WIN32
      {"fifo",
       [] { return fs::create_directory("nic_fw") && ::mkfifo("nic_fw/NICFWData.xml", 0600) == 0; },
       kLoadFailurePrefix + "20\n"},
      {"device",
       [] {
         fs::create_directory("nic_fw");
         // The symlink leads to a device, so the reader must look at the type of what the link
         // points to, not at the link itself.
         fs::create_symlink("/dev/zero", "nic_fw/NICFWData.xml");
         return true;
       },
       kLoadFailurePrefix + "20\n"},
#endif
  };
  for (const auto &c : cases) {
    // This removes whatever the previous case left, whether a folder, a file or a FIFO, so each
    // case starts from no nic_fw at all.
    fs::remove_all("nic_fw");
    ASSERT_TRUE(c.make()) << c.what;
    FwPackageRecord record;
    record.name = "untouched";
    int result = -1;
    // A folder, a FIFO or a device gives load failure 20 followed by not-found. With nic_fw as a
    // plain file, the path cannot exist, so the full missing-file text is printed.
    EXPECT_EQ(Lookup(kKey, result, record), c.output + NotFound(kKey)) << c.what;
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_EQ(record.name, "untouched") << c.what;
  }
}

TEST(PciIdStringTest, UpperCaseZeroPadded) {
  // Each value becomes four upper-case hex digits padded on the left with zeros, joined by
  // hyphens: 0x1A2 becomes "01A2" and 0xA becomes "000A".
  EXPECT_EQ(PciIdString(0x1F2B, 0x1A2, 0x1E5A, 0xA), "1F2B-01A2-1E5A-000A");
  EXPECT_EQ(PciIdString(0, 0, 0, 0), "0000-0000-0000-0000");
}

} // namespace
