/*
 * Builds a self-signed authority certificate and signs server certificates with its key, all in
 * memory. The constructor makes the authority, and each issued identity gets a new key and a leaf
 * naming the authority as issuer. makeCertificate() serves both cases, and the toQt() overloads
 * carry the OpenSSL results to Qt as PEM. A client trusts the leaves once it is given
 * certificate() as a root.
 */
#pragma once
// A certificate authority made in the test process (OpenSSL, P-256) and a server identity for
// 127.0.0.1 that it signs, so TLS tests run against a local server no system trusts.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <QSslCertificate>
#include <QSslKey>

namespace quorin::http::testing {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;
};

class TestCertificateAuthority {
public:
    // Without an issuer or issuer key, makeCertificate() signs with the certificate's own key.
    TestCertificateAuthority() : key_(newKey()), certificate_(makeCertificate("Quorin Test Authority", key_.get(), nullptr, nullptr, true)) {}

    QSslCertificate certificate() const { return toQt(certificate_.get()); }

    // A leaf for IP 127.0.0.1, signed by this authority.
    TlsIdentity issueServerIdentity() const { return issueServerIdentityFor("127.0.0.1", "IP:127.0.0.1"); }

    // A leaf for another name (`subjectAltName` in OpenSSL's notation, "DNS:elsewhere.example"),
    // signed by this authority: trusted, but not for the address a local test server listens on.
    TlsIdentity issueServerIdentityFor(const char* commonName, const char* subjectAltName) const {
        Key key = newKey();
        Certificate leaf = makeCertificate(commonName, key.get(), key_.get(), certificate_.get(), false, subjectAltName);
        // The Qt objects are parsed from PEM text, so the OpenSSL leaf and key can be freed on
        // return.
        return {toQt(leaf.get()), toQt(key.get())};
    }

private:
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
    using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

    static void check(bool ok, const char* what) {
        if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
    }

    static Key newKey() {
        Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        check(key != nullptr, "key generation");
        return key;
    }

    static void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The context names issuer and subject because "hash" is computed from the subject's
        // public key and "keyid" is taken from the issuer.
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
        check(extension != nullptr, "extension");
        // Adds a copy at the end (-1), so the extension made here still has to be freed.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    // A null issuer makes the certificate self-signed. A leaf needs a subjectAltName, since that
    // branch passes it on unconditionally.
    static Certificate makeCertificate(const char* commonName, EVP_PKEY* key, EVP_PKEY* issuerKey, X509* issuer, bool isAuthority,
                                       const char* subjectAltName = nullptr) {
        // Shared by all authorities in the process, so two certificates with the same issuer name
        // still differ in serial number.
        static long serial = 1;
        Certificate certificate(X509_new(), X509_free);
        check(certificate != nullptr, "allocation");
        X509* cert = certificate.get();
        // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // Valid from an hour ago to 24 hours ahead, so a small clock difference does not make it
        // "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        // Must come before the extensions, as the subject key identifier hashes this key.
        X509_set_pubkey(cert, key);
        // Points into the certificate: the entry is added in place and the name must not be freed.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509* signer = issuer ? issuer : cert;
        addExtension(cert, signer, NID_subject_key_identifier, "hash");
        if (isAuthority) {
            addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            // Repeats the authority's subject key identifier, which lets a verifier link the leaf
            // to it; the authority must therefore carry that extension already.
            addExtension(cert, signer, NID_authority_key_identifier, "keyid");
            addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
            addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
            // Clients compare the host they connect to with this name, so it decides whether the
            // leaf fits 127.0.0.1.
            addExtension(cert, signer, NID_subject_alt_name, subjectAltName);
        }
        // Comes last because the signature covers every field and extension above. X509_sign()
        // returns the signature's size, or 0 on failure.
        check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
        return certificate;
    }

    static QByteArray drain(BIO* bio) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The memory belongs to the BIO, so it is copied before the BIO is freed.
        return QByteArray(data, static_cast<int>(size));
    }

    static QSslCertificate toQt(X509* certificate) {
        Bio bio(BIO_new(BIO_s_mem()), BIO_free);
        check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
        return QSslCertificate(drain(bio.get()), QSsl::Pem);
    }

    static QSslKey toQt(EVP_PKEY* key) {
        Bio bio(BIO_new(BIO_s_mem()), BIO_free);
        // Without a cipher the key is written unencrypted, so Qt needs no passphrase to read it.
        check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
        return QSslKey(drain(bio.get()), QSsl::Ec, QSsl::Pem);
    }

    // Declared before certificate_ because members are initialised in this order and the
    // certificate is signed with this key.
    Key key_;
    Certificate certificate_;
};

}  // namespace quorin::http::testing
