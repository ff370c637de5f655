// libcrypto.so for civetweb: nothing of its own; every name it looks up is
// libcrypto.so.3's, which this library needs.
