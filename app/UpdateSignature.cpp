/*
 * Checks Ed25519 signatures with OpenSSL against a list of raw 32-byte public keys, and accepts
 * when any one key verifies. verifyData and verifyFile reject a signature of the wrong length
 * before trying keys, then hand each key to verifyWithKey. describe gives the log text for each
 * Result.
 */
#include "app/UpdateSignature.h"

#include "velotune_config.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

QList<QByteArray> UpdateSignature::trustedKeys()
{
    QList<QByteArray> keys = {QByteArray::fromHex(VELOTUNE_UPDATE_KEY)};
#ifdef VELOTUNE_TEST_UPDATE_KEY
    keys.append(QByteArray::fromHex(VELOTUNE_TEST_UPDATE_KEY));
#endif
    return keys;
}

bool UpdateSignature::verifyWithKey(const uchar *data, size_t size, const QByteArray &signature, const QByteArray &key)
{
    // A key of another length is treated as a non-match rather than passed to OpenSSL.
    if (key.size() != KeyBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const uchar *>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 verifies in one pass, so no digest is named and EVP_DigestVerify takes the whole
    // message at once.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // An empty message still needs a valid pointer.
    static const uchar nothing = 0;
    // Only a return of exactly 1 means valid; 0 and negative error codes both count as no match.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const uchar *>(signature.constData()),
                            size_t(signature.size()), size ? data : &nothing, size)
           == 1;
}

UpdateSignature::Result UpdateSignature::verifyData(const QByteArray &data, const QByteArray &signature,
                                                    const QList<QByteArray> &keys)
{
    if (signature.size() != SignatureBytes)
        return Malformed;
    for (const QByteArray &key : keys) {
        if (verifyWithKey(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()), signature, key))
            return Valid;
    }
    return Mismatch;
}

UpdateSignature::Result UpdateSignature::verifyFile(const QString &strPath, const QByteArray &signature,
                                                    const QList<QByteArray> &keys)
{
    if (signature.size() != SignatureBytes)
        return Malformed;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable;
    const qint64 size = file.size();
    // A zero-length file can not be mapped, so it is checked as an empty message.
    if (size == 0)
        return verifyData(QByteArray(), signature, keys);
    // The mapping stays valid until the file is closed when this returns.
    const uchar *data = file.map(0, size);
    if (!data)
        return Unreadable;
    for (const QByteArray &key : keys) {
        if (verifyWithKey(data, size_t(size), signature, key))
            return Valid;
    }
    return Mismatch;
}

QString UpdateSignature::describe(Result result)
{
    switch (result) {
    case Valid:
        return QStringLiteral("signature valid");
    case Malformed:
        return QStringLiteral("no valid signature (%1 raw bytes expected)").arg(SignatureBytes);
    case Mismatch:
        return QStringLiteral("signature does not match the file or a trusted key");
    case Unreadable:
        return QStringLiteral("cannot read the file");
    }
    // Reached only for a value outside the enum.
    return QString();
}
