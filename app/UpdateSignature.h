#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Whether a downloaded updater carries the vendor's Ed25519 signature. The
// signature is the raw 64 bytes that `openssl pkeyutl -sign -rawin` writes,
// served beside the file at "<updater address>.sig"; the public keys are
// built into the program.
class UpdateSignature
{
public:
    enum Result {
        Valid,
        Malformed, // not 64 bytes: an error page, a text form, nothing at all
        Mismatch,  // no trusted key made it: another file, a cut one, another signer
        Unreadable
    };

    static constexpr int SignatureBytes = 64;
    static constexpr int KeyBytes = 32;

    // The vendor's key, and the sandbox's test key in builds with tests.
    static QList<QByteArray> trustedKeys();

    // Checks the whole file against the signature with each key in turn.
    // The file is mapped, not read into memory: Ed25519 signs the message
    // itself, not a digest, so it is passed whole.
    static Result verifyFile(const QString &strPath, const QByteArray &signature, const QList<QByteArray> &keys);
    static Result verifyData(const QByteArray &data, const QByteArray &signature, const QList<QByteArray> &keys);

    static QString describe(Result result);

private:
    static bool verifyWithKey(const uchar *data, size_t size, const QByteArray &signature, const QByteArray &key);
};
