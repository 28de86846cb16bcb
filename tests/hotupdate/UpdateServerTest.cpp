// hideseek-server --update-root on its own: byte ranges, refusals, and the two test switches.
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

// Puts a file of known bytes, an empty file and a link into the served folder, and a secret next
// to it. The tests start the server process themselves, because its switches differ.
class UpdateServerTest : public HotUpdateTest {
 protected:
  // The length of 10,000 is what the range table in AnswersRanges is worked out from.
  std::string file = Noise(10000);
  void SetUp() override {
    HotUpdateTest::SetUp();
    WriteText(served / "packs" / "p.zip", file);
    WriteText(served / "empty.bin", "");
    WriteText(base / "secret.txt", "outside");
    // The link's own name lies inside the served folder and just its target is outside, so
    // checking the requested path alone would let it through.
    fs::create_symlink(base / "secret.txt", served / "link.txt");
  }
  // Sends no Range header when `range` is empty, and uses a new client for each request. The
  // result is false when no usable answer arrived, so callers test it before reading the status.
  static httplib::Result Get(int port, const std::string& path, const std::string& range = "") {
    httplib::Client c("127.0.0.1", port);
    httplib::Headers h;
    if (!range.empty()) h.emplace("Range", range);
    return c.Get(path.c_str(), h);
  }
};

TEST_F(UpdateServerTest, AnswersRanges) {
  UpdateServerProcess s(served.string());
  // Both ends of a range are inclusive: 10-19 is 10 bytes. An end past the file is cut back, so
  // 9990-20000 gives the 10 bytes up to 9999. -100 means the last 100 and starts at 9900. A start
  // of 10000 is one past the last byte and gets 416.
  const struct {
    const char* range;
    int status;
    size_t start, length;
    const char* contentRange;
  } cases[] = {
      {"", 200, 0, 10000, ""},
      {"bytes=0-", 206, 0, 10000, "bytes 0-9999/10000"},
      {"bytes=4000-", 206, 4000, 6000, "bytes 4000-9999/10000"},
      {"bytes=10-19", 206, 10, 10, "bytes 10-19/10000"},
      {"bytes=9990-20000", 206, 9990, 10, "bytes 9990-9999/10000"},
      {"bytes=-100", 206, 9900, 100, "bytes 9900-9999/10000"},
      {"bytes=10000-", 416, 0, 0, "bytes */10000"},
      {"bytes=0-1,5-6", 200, 0, 10000, ""},  // several ranges: the whole file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = Get(s.port, "/packs/p.zip", c.range);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
    if (c.status != 416) {
      // Comparing inside EXPECT_TRUE keeps 10,000 bytes of noise out of the failure message.
      EXPECT_TRUE(r->body == file.substr(c.start, c.length)) << "body of " << r->body.size() << " bytes";
    }
  }
  auto empty = Get(s.port, "/empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
}

TEST_F(UpdateServerTest, ServesNothingOutsideItsFolder) {
  UpdateServerProcess s(served.string());
  // Besides plain "..", the paths try percent-encoded dots, backslashes, the link and a bare
  // folder. They get the same 404 as a missing file, so the answer does not reveal that something
  // exists there.
  for (const char* path : {"/../secret.txt", "/packs/../../secret.txt", "/link.txt", "/packs", "/missing.zip",
                           "/%2e%2e/secret.txt", "/packs\\..\\..\\secret.txt"}) {
    auto r = Get(s.port, path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
  }
}

TEST_F(UpdateServerTest, TestSwitches) {
  {
    // With this switch the Range header has no effect: the whole file comes back with 200, not
    // 206.
    UpdateServerProcess s(served.string(), {"--ignore-range"});
    auto r = Get(s.port, "/packs/p.zip", "bytes=4000-");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->body == file);
  }
  {
    // Answers stop after 3000 of the 10,000 bytes, for the first one alone.
    UpdateServerProcess s(served.string(), {"--cut-after", "3000", "--cut-count", "1"});
    auto cut = Get(s.port, "/packs/p.zip");
    // A cut answer may show up as a failed request or as a short body; both pass here.
    EXPECT_FALSE(cut && cut->body == file);  // the first answer stops short
    auto whole = Get(s.port, "/packs/p.zip");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == file);
  }
}

TEST(UpdateServerStart, RefusesAMissingFolder) {
  // The server has to exit by itself with an error; if it started serving, this call would not
  // return.
  const std::string cmd = std::string(HS_BIN_DIR) + "/hideseek-server --update-root /nonexistent/hs_hot > /dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}
