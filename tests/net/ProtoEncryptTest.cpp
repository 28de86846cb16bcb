// Packet encryption: padding, layouts, the handshake against the development key pair.
#include "game/net/ProtoEncrypt.h"

#include <gtest/gtest.h>

#include "engine/core/Settings.h"
#include "engine/crypto/Cipher.h"
#include "tests/net/DevKeys.h"
#include "tests/net/LogCapture.h"

namespace {

using nettest::Unhex;

TEST(ProtoEncrypt, PaddingRule) {
  struct Case {
    int len, padded;
  } cases[] = {{0, 8}, {7, 8}, {8, 16}, {9, 16}, {15, 16}, {16, 24}, {1500, 1504}};
  for (auto c : cases) EXPECT_EQ(ProtoEncrypt::CalcPanddingDataLen(c.len), c.padded) << c.len;
}

TEST(ProtoEncrypt, CalcDataLenFindsTheMarker) {
  auto bytes = [](std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
  };
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({1, 2, 3, 0x80, 0, 0, 0, 0})), 3);
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({0x80, 0, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({9, 9, 9, 9, 9, 9, 9, 9, 0x80, 0, 0, 0, 0, 0, 0, 0})), 8);
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({1, 2, 3, 4, 5, 6, 7, 0x80})), 7);
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({1, 2, 3, 0x7f, 0, 0, 0, 0})), -1);  // not the marker
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({0, 0, 0, 0, 0, 0, 0, 0})), -1);
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({0x80, 0, 0})), -1);  // shorter than a block
  // The scan covers the last 8 bytes only.
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0})), -1);
  EXPECT_EQ(ProtoEncrypt::SCalcDataLen(bytes({1, 2, 3, 4, 5, 6, 7, 8})), 8);
  EXPECT_EQ(ProtoEncrypt::SCalcDataLen(bytes({1, 2, 0x80, 0, 0, 0, 0, 0})), 2);
}

struct Keys {
  nettest::DevKeys dev = nettest::LoadDevKeys();
  std::unique_ptr<engine::RsaPrivateKey> server = engine::RsaPrivateKey::FromPem(dev.privatePem);
};

TEST(ProtoEncrypt, HandshakeCarriesTheSessionKeyToTheServer) {
  Keys k;
  ASSERT_NE(k.server, nullptr);
  engine::Settings::Set(ProtoEncrypt::kWrappedKeySetting, k.dev.wrappedPublicKeyHex);
  engine::Settings::Set(ProtoEncrypt::kWrappingKeySetting, k.dev.wrappingKeyHex);
  ProtoEncrypt client;  // keys from the settings
  nettest::LogCapture log;
  std::string handshake = client.Init();
  ASSERT_EQ(handshake.size(), 2 + k.server->ModulusBytes());
  EXPECT_EQ(size_t(uint8_t(handshake[0])) << 8 | uint8_t(handshake[1]), k.server->ModulusBytes());
  auto sessionKey = k.server->DecryptPkcs1(handshake.substr(2));
  ASSERT_TRUE(sessionKey.has_value());
  ASSERT_EQ(sessionKey->size(), 8u);
  // No key material reaches the log.
  EXPECT_FALSE(log.Has(k.dev.wrappingKeyHex));
  EXPECT_EQ(log.All(), "");

  // The server's DES under that key reads what the client encrypts, and the other way round.
  engine::DesEcb serverDes(*sessionKey);
  engine::SpStream packet;
  std::string payload = "hello, encrypted world";  // 22 bytes -> 24 padded
  packet.WriteByte(0);
  packet.WriteByte(uint8_t(payload.size()));
  packet.Write(payload);
  const uint8_t* out = nullptr;
  int n = client.EncryptProtoBeforeSend(packet, &out);
  ASSERT_EQ(n, 2 + 24);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 24);
  auto plain = serverDes.Decrypt(std::string_view(reinterpret_cast<const char*>(out + 2), 24));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->substr(0, payload.size()), payload);
  EXPECT_EQ(uint8_t((*plain)[payload.size()]), 0x80);
  EXPECT_EQ(packet.Length(), 2 + 24u);  // the padding went into the stream itself

  std::string reply = "reply!";
  std::string padded = reply + std::string("\x80\0", 2);
  auto enc = serverDes.Encrypt(padded);
  ASSERT_TRUE(enc.has_value());
  engine::SpStream back = client.DecryptAsSpStream(reinterpret_cast<const uint8_t*>(enc->data()), 0, 8);
  EXPECT_EQ(std::string(back.View()), reply);
  EXPECT_EQ(client.Decrypt(reinterpret_cast<const uint8_t*>(enc->data()), 0, 8), padded);
}

// Key settings in hex: colon-separated and wrapped forms read the same; anything else is refused
// with a log line, never half read.
TEST(ProtoEncrypt, HexKeySettings) {
  Keys k;
  auto colons = [](const std::string& hex) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) out += (i ? ":" : "") + hex.substr(i, 2);
    return out;
  };
  struct Case {
    std::string wrapped, wrapping;
    bool works;
  } cases[] = {
      {k.dev.wrappedPublicKeyHex, k.dev.wrappingKeyHex, true},
      {colons(k.dev.wrappedPublicKeyHex), " " + k.dev.wrappingKeyHex + "\n", true},
      {k.dev.wrappedPublicKeyHex, k.dev.wrappingKeyHex.substr(1), false},  // odd length
      {k.dev.wrappedPublicKeyHex, "zz" + k.dev.wrappingKeyHex.substr(2), false},
  };
  for (const auto& c : cases) {
    engine::Settings::Set(ProtoEncrypt::kWrappedKeySetting, c.wrapped);
    engine::Settings::Set(ProtoEncrypt::kWrappingKeySetting, c.wrapping);
    nettest::LogCapture log;
    ProtoEncrypt client;
    EXPECT_EQ(client.Init().size(), c.works ? 2 + k.server->ModulusBytes() : 0u) << c.wrapping;
    EXPECT_EQ(log.Has("net_key_wrapping_key is not hexadecimal", engine::LogType::Error), !c.works) << log.All();
  }
}

TEST(ProtoEncrypt, ExplicitPublicKeyAndBufferGrowth) {
  Keys k;
  ProtoEncrypt client("", "");
  std::string der = k.server->PublicKeyDer();
  std::string handshake = client.Init(&der);
  ASSERT_FALSE(handshake.empty());
  EXPECT_TRUE(client.HasSessionKey());
  EXPECT_EQ(client.OutBufferCapacity(), 1024u);
  engine::SpStream packet;
  std::string payload(1500, 'x');
  packet.WriteByte(uint8_t(1500 >> 8));
  packet.WriteByte(uint8_t(1500 & 0xff));
  packet.Write(payload);
  const uint8_t* out = nullptr;
  EXPECT_EQ(client.EncryptProtoBeforeSend(packet, &out), 1506);
  EXPECT_EQ(client.OutBufferCapacity(), 1506u);
}

TEST(ProtoEncrypt, EncryptIntoAGivenBuffer) {
  ProtoEncrypt client("", "");
  uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  client.SetupDes(key);
  uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t out[32] = {};
  EXPECT_EQ(client.Encrypt(data, 0, 9, out, 20, 5), -1);  // 15 bytes of room, 16 needed
  EXPECT_EQ(out[5], 0);                                   // nothing written
  EXPECT_EQ(client.Encrypt(data, 0, 9, out, 32, 4), 16);
  std::string plain = client.Decrypt(out, 4, 16);
  EXPECT_EQ(plain.substr(0, 9), std::string(reinterpret_cast<char*>(data), 9));
  EXPECT_EQ(ProtoEncrypt::CalcDataLen(plain), 9);
}

TEST(ProtoEncrypt, BadInputIsRefusedClearly) {
  ProtoEncrypt client("", "");
  uint8_t key[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  client.SetupDes(key);
  uint8_t block[16] = {};
  try {
    client.DecryptAsSpStream(block, 0, 12);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "proto Encrypt : DecryptAsSpStream : len % 8 != 0 len=12");
  }
  try {
    client.DecryptAsSpStream(nullptr, 0, 8);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "proto Encrypt : DecryptAsSpStream : data == null");
  }
  // Random bytes decrypt to a block without the marker (with overwhelming likelihood for
  // this fixed input): refused rather than handed on.
  EXPECT_THROW(client.DecryptAsSpStream(block, 0, 16), std::invalid_argument);

  // No keys configured: no handshake, a clear error, no crash.
  nettest::LogCapture log;
  ProtoEncrypt unconfigured("", "");
  EXPECT_EQ(unconfigured.Init(), "");
  EXPECT_TRUE(log.Has("not configured", engine::LogType::Error));
  // A wrong wrapping key unwraps garbage, which is not an RSA key.
  Keys k;
  ProtoEncrypt wrong(Unhex(k.dev.wrappedPublicKeyHex), "01234567");
  EXPECT_EQ(wrong.Init(), "");
}

}  // namespace
