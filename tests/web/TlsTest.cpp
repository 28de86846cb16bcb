// TLS peers are verified: a server with a self-signed certificate is refused by the async
// client and by the download stream, while the same server answers a client that skips the check.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <thread>

#include "engine/web/HttpStream.h"
#include "engine/web/WebClient.h"

namespace {

// Owns a fresh key and a certificate signed with that same key. In the test it is declared before
// the server, so it is freed after it.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid from now for 3600 seconds, so expiry cannot be the reason for a refusal.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which together with signing by its own key makes the certificate
    // self-signed, with no chain to a known root.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(TlsTest, SelfSignedServerIsRefused) {
  SelfSigned id;
  httplib::SSLServer srv(id.cert, id.key);
  srv.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  srv.Post("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

  // The server itself works for a client that does not check.
  httplib::SSLClient unchecked("127.0.0.1", port);
  unchecked.enable_server_certificate_verification(false);
  auto r = unchecked.Get("/");
  // Proves the server is up and answering, so the failures below come from the certificate check.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "secret");

  engine::WebRequest req;
  req.url = url;
  req.form.push_back(engine::WebFormPart::Text("a", "b"));
  engine::WebResponse got;
  bool done = false;
  engine::WebClient::Send(req, [&](const engine::WebResponse& res) {
    got = res;
    done = true;
  });
  // At most 250 waits of 20 ms, about 5 s, so a lost completion fails the test instead of hanging
  // it.
  for (int i = 0; i < 250 && !done; ++i) engine::WebClient::WaitAndPump(20);
  ASSERT_TRUE(done);
  EXPECT_FALSE(got.ok);
  EXPECT_TRUE(got.body.empty());
  // The text must mention the certificate; a plain connection error would not count as a refusal.
  EXPECT_NE(got.error.find("certificate"), std::string::npos) << got.error;

  engine::HttpStream stream;
  EXPECT_FALSE(stream.Open(url));
  EXPECT_NE(stream.Error().find("certificate"), std::string::npos) << stream.Error();

  engine::WebClient::Shutdown(0);
  // Stopping makes listen_after_bind return, without which the join would wait forever.
  srv.stop();
  t.join();
}

}  // namespace
