// The updater's signature check: each way a file and its signature can
// disagree, with a key pair made for the test.
#include "app/UpdateSignature.h"

#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <memory>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Makes a fresh Ed25519 pair on each call; the pointer stays null unless key generation succeeds,
// which verify_data checks before use.
KeyPtr newKey()
{
    EVP_PKEY *key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1)
        EVP_PKEY_keygen(ctx.get(), &key);
    return KeyPtr(key, &EVP_PKEY_free);
}

QByteArray publicKey(EVP_PKEY *key)
{
    // Buffer sized to KeyBytes; Ed25519 raw public keys are 32 bytes, which is why the "key of
    // wrong length" row cuts one to 31.
    QByteArray raw(UpdateSignature::KeyBytes, '\0');
    size_t size = size_t(raw.size());
    // size is both the buffer length going in and the bytes written coming out.
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<uchar *>(raw.data()), &size);
    return raw;
}

QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    // Ed25519 signs the whole message in one call, so no digest is named and EVP_DigestSign gets
    // all the data at once.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signatures are 64 bytes; the buffer is sized to SignatureBytes to hold one.
    QByteArray signature(UpdateSignature::SignatureBytes, '\0');
    size_t size = size_t(signature.size());
    // Any failure gives an empty array, which verify_data tests with isEmpty.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<uchar *>(signature.data()), &size,
                          reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()))
               != 1)
        return QByteArray();
    return signature;
}

} // namespace

class TestUpdateSignature : public QObject
{
    Q_OBJECT
private slots:
    void verify_data()
    {
        KeyPtr vendor = newKey();
        KeyPtr other = newKey();
        QVERIFY(vendor && other);
        // A short script followed by 100000 filler bytes, so the check covers a file of about 100
        // kB.
        const QByteArray file = "#!/bin/sh\necho updating\n" + QByteArray(100000, 'x');
        const QByteArray good = sign(vendor.get(), file);
        QVERIFY(!good.isEmpty());
        QByteArray flipped = good;
        // Flipping the lowest bit of byte 10 keeps the length at SignatureBytes, so the result is
        // Mismatch rather than Malformed.
        flipped[10] = char(flipped[10] ^ 1);
        const QList<QByteArray> vendorKey = {publicKey(vendor.get())};

        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QList<QByteArray>>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("good") << file << good << vendorKey << int(UpdateSignature::Valid);
        QTest::newRow("good, second of two keys")
            << file << good << QList<QByteArray>{publicKey(other.get()), vendorKey.first()} << int(UpdateSignature::Valid);
        QTest::newRow("wrong signature") << file << flipped << vendorKey << int(UpdateSignature::Mismatch);
        QTest::newRow("truncated file") << file.left(file.size() - 1) << good << vendorKey
                                        << int(UpdateSignature::Mismatch);
        QTest::newRow("one byte changed") << QByteArray(file).replace("echo", "ecHo") << good << vendorKey
                                          << int(UpdateSignature::Mismatch);
        // An empty signature, an HTML page and the base64 text of a good one (88 characters for 64
        // bytes) all have the wrong length and come out Malformed, not Mismatch.
        QTest::newRow("unsigned") << file << QByteArray() << vendorKey << int(UpdateSignature::Malformed);
        QTest::newRow("error page as signature") << file << QByteArray("<html>404 Not Found</html>") << vendorKey
                                                 << int(UpdateSignature::Malformed);
        QTest::newRow("signature as text") << file << good.toBase64() << vendorKey << int(UpdateSignature::Malformed);
        QTest::newRow("signed by another key") << file << sign(other.get(), file) << vendorKey
                                               << int(UpdateSignature::Mismatch);
        // No trusted keys at all counts as Mismatch rather than as an error of its own.
        QTest::newRow("no trusted key") << file << good << QList<QByteArray>() << int(UpdateSignature::Mismatch);
        QTest::newRow("key of wrong length") << file << good << QList<QByteArray>{vendorKey.first().left(31)}
                                             << int(UpdateSignature::Mismatch);
        // Empty data is still valid when signed, but a signature made over other data fails on it.
        QTest::newRow("empty file, signed") << QByteArray() << sign(vendor.get(), QByteArray()) << vendorKey
                                            << int(UpdateSignature::Valid);
        QTest::newRow("empty file, other's signature") << QByteArray() << good << vendorKey
                                                       << int(UpdateSignature::Mismatch);
    }

    // The same answer for the bytes in memory and for the file on disk.
    void verify()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signature);
        QFETCH(QList<QByteArray>, keys);
        QFETCH(int, result);
        // Compared as int because the data column holds the enum as int.
        QCOMPARE(int(UpdateSignature::verifyData(data, signature, keys)), result);
        // The folder and its file go away when dir leaves scope at the end of each row.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("updater"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write count is checked and the file closed so verifyFile reads exactly the bytes
        // verifyData saw.
        QCOMPARE(file.write(data), qint64(data.size()));
        file.close();
        QCOMPARE(int(UpdateSignature::verifyFile(path, signature, keys)), result);
    }

    void missingFileIsUnreadable()
    {
        KeyPtr vendor = newKey();
        // The signature is good for "x" and the key matches, so the missing file alone must yield
        // Unreadable.
        QCOMPARE(UpdateSignature::verifyFile(QStringLiteral("/nonexistent/updater"), sign(vendor.get(), "x"),
                                             {publicKey(vendor.get())}),
                 UpdateSignature::Unreadable);
    }

    // The vendor's key is always trusted; this build (with tests) also
    // trusts the sandbox's test key, second.
    void builtInKeys()
    {
        const QList<QByteArray> keys = UpdateSignature::trustedKeys();
        // Exactly two keys in a build with tests, each KeyBytes long and different from the other.
        QCOMPARE(keys.size(), 2);
        for (const QByteArray &key : keys)
            QCOMPARE(key.size(), UpdateSignature::KeyBytes);
        QVERIFY(keys[0] != keys[1]);
    }
};

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "test_update_signature.moc"
