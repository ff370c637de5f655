// libssl.so for civetweb: OpenSSL 1.1's SSL_get_peer_certificate, which
// OpenSSL 3 renamed. Both hand out a new reference; civetweb drops it with
// X509_free.
#include <openssl/ssl.h>

#undef SSL_get_peer_certificate

extern "C" __attribute__((visibility("default"))) X509* SSL_get_peer_certificate(const SSL* ssl) {
    return SSL_get1_peer_certificate(ssl);
}
