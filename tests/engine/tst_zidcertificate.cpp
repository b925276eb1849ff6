// The certificate model: parameters, Init, the extension texts, the thumbprint, issuing edge cases,
// re-signing, and the object's readers and writers. The whole chain is in tst_chain.

#include "chaincheck.h"
#include "enginetestsupport.h"
#include "noconsole.h"
#include "opensslutil.h"
#include "diagnosticcapture.h"
#include "zidcertificate.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <functional>

using namespace EngineTest;

namespace
{

using Operation = std::function<int(ZIDCertificate&)>;
using CertificateMaker = std::function<X509Ptr()>;

const char kRootPassword[] = "root password";
const QByteArray kRootOrganization = "Root Org";

// IssueCertificate owns the key it is given: hand it a reference of its own.
EVP_PKEY* share(const EvpPkeyPtr& key)
{
    EVP_PKEY_up_ref(key.get());
    return key.get();
}

// The extension as OpenSSL prints its value ("CA:TRUE, pathlen:3"), "" when absent.
QByteArray extensionText(X509* certificate, int nid, bool* critical = nullptr)
{
    const int index = X509_get_ext_by_NID(certificate, nid, -1);
    if (index < 0)
        return QByteArray();
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    if (critical != nullptr)
        *critical = X509_EXTENSION_get_critical(extension) != 0;
    const BioPtr memory(BIO_new(BIO_s_mem()));
    X509V3_EXT_print(memory.get(), extension, 0, 0);
    return memoryContents(memory.get()).trimmed();
}

std::int64_t serialOf(X509* certificate)
{
    std::int64_t serial = 0;
    ASN1_INTEGER_get_int64(&serial, X509_get0_serialNumber(certificate));
    return serial;
}

// The certificate as a file would hold it: OpenSSL caches what it read of an object's extensions.
X509Ptr reread(X509* certificate)
{
    const QByteArray bytes = der(certificate);
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.constData());
    return X509Ptr(d2i_X509(nullptr, &cursor, bytes.size()));
}

// How many attributes each bag of a container carries, in container order.
QStringList bagAttributeCounts(const QByteArray& path, const char* password)
{
    QStringList counts;
    const BioPtr file(BIO_new_file(path.constData(), "rb"));
    const Pkcs12Ptr container(file ? d2i_PKCS12_bio(file.get(), nullptr) : nullptr);
    const Pkcs7StackPtr safes(container ? PKCS12_unpack_authsafes(container.get()) : nullptr);
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i)
    {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        const int type = OBJ_obj2nid(safe->type);
        const SafeBagStackPtr bags(type == NID_pkcs7_data        ? PKCS12_unpack_p7data(safe)
                                   : type == NID_pkcs7_encrypted ? PKCS12_unpack_p7encdata(safe, password, -1)
                                                                 : nullptr);
        for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j)
            counts << QString::number(
                sk_X509_ATTRIBUTE_num(PKCS12_SAFEBAG_get0_attrs(sk_PKCS12_SAFEBAG_value(bags.get(), j))));
    }
    ERR_clear_error();
    return counts;
}

void setRootParameters(ZIDCertificate& certificate)
{
    certificate.SetBasicConstraints(true, 3);
    certificate.SetKeyUsage(ZIDCertificate::KeyCertSign, true);
    certificate.SetSubjectNames(kRootOrganization.constData(), "Root Unit", ".root", nullptr);
    certificate.SetSerialNumber(1);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(CertificateMaker)

class TestZIDCertificate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void basicConstraints_data();
    void basicConstraints();
    void keyUsage_data();
    void keyUsage();
    void initReads_data();
    void initReads();
    void thumbprint();
    void verifySelfSignature();
    void char2Int64_data();
    void char2Int64();

    void issueRootWithNewKey();
    void serialWrapping_data();
    void serialWrapping();
    void wideSerials_data();
    void wideSerials();
    void validity_data();
    void validity();
    void signingAlgorithm_data();
    void signingAlgorithm();
    void issuerOrganizationWins();
    void issuerCannotBeRead_data();
    void issuerCannotBeRead();
    void ownIssuerReleasedOnce_data();
    void ownIssuerReleasedOnce();

    void rewrap();
    void rewrapCaWithoutPathLength();
    void readers();
    void readPkcs12WithEmptyOu();
    void readPkcs12TakesTheReadKeyAsRsaView();
    void writers();
    void writePkcs12TwiceWritesTheSameChain();
    void containerReadAndWrittenAgain();

    void nullArguments_data();
    void nullArguments();

private:
    QByteArray path(const char* name) const { return QFile::encodeName(mDir.filePath(name)); }
    X509Ptr certificateFor(const std::vector<NameEntry>& subject, const QByteArray& constraints,
                           std::int64_t serial, EVP_PKEY* key) const;

    QTemporaryDir mDir;
    EvpPkeyPtr mRootKey, mKey, mOtherKey;
    std::unique_ptr<ZIDCertificate> mRoot; // issued from mRootKey, written to root.pem / root.p12
};

void TestZIDCertificate::initTestCase()
{
    ChainCheck::initOpenSsl();
    QVERIFY(mDir.isValid());
    mRootKey = makeRsaKey();
    mKey = makeRsaKey();
    mOtherKey = makeRsaKey();
    QVERIFY(mRootKey && mKey && mOtherKey);

    mRoot = std::make_unique<ZIDCertificate>();
    setRootParameters(*mRoot);
    QVERIFY(mRoot->IssueCertificate(nullptr, nullptr, share(mRootKey)) != 0);
    QVERIFY(mRoot->WritePem(path("root.pem")) != 0);
    QVERIFY(mRoot->WritePKCS12(path("root.p12"), kRootPassword) != 0);
}

X509Ptr TestZIDCertificate::certificateFor(const std::vector<NameEntry>& subject,
                                           const QByteArray& constraints, std::int64_t serial,
                                           EVP_PKEY* key) const
{
    CertificateRecipe recipe;
    recipe.subject = subject;
    recipe.issuer = names(".issuer", "Issuer Org", "Issuer Unit");
    recipe.key = key;
    recipe.serial = serial;
    recipe.notBefore = 1704067200; // 2024-01-01 00:00:00 UTC
    recipe.notAfter = 1893456000;  // 2030-01-01 00:00:00 UTC
    recipe.extensions = {{NID_subject_key_identifier, "hash"}};
    if (!constraints.isEmpty())
        recipe.extensions.push_back({NID_basic_constraints, constraints});
    return makeCertificate(recipe);
}

void TestZIDCertificate::construction()
{
    ZIDCertificate certificate;
    QVERIFY(certificate.mpX509 != nullptr);
    QCOMPARE(X509_get_version(certificate.mpX509), long(X509_VERSION_3));
    QVERIFY(!certificate.mpKey && !certificate.mpRSA && !certificate.mpIssuerKey && !certificate.mpIssuerX509);
    QVERIFY(!certificate.mpChain);
    QCOMPARE(certificate.mSigningAlgorithm, 1);
    QCOMPARE(certificate.getSerialNumber(), std::int64_t(0));
    const struct tm& end = certificate.mDefaultValidityEnd;
    QCOMPARE(end.tm_year, 125);
    QCOMPARE(end.tm_mon, 0);
    QCOMPARE(end.tm_mday, 1);
    QCOMPARE(end.tm_hour, 1);
    QCOMPARE(end.tm_min + end.tm_sec + end.tm_wday + end.tm_yday, 0);
}

void TestZIDCertificate::basicConstraints_data()
{
    QTest::addColumn<bool>("ca");
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("extension");

    const QByteArray prefix = "ZIDCertificate::SetBasicConstraints(): Invalid configuration, for a ";
    // Every row starts from CA with path length 5, so a refused call shows that it changed nothing.
    QTest::newRow("CA with path length 0") << true << 0 << 1 << QByteArray() << QByteArray("CA:TRUE, pathlen:0");
    QTest::newRow("CA with path length 3") << true << 3 << 1 << QByteArray() << QByteArray("CA:TRUE, pathlen:3");
    QTest::newRow("leaf") << false << 0 << 1 << QByteArray() << QByteArray("CA:FALSE");
    QTest::newRow("negative CA path length is refused")
        << true << -1 << 0 << prefix + "root certificate (ca=true) the PathLength MUST NOT be negative!\n"
        << QByteArray("CA:TRUE, pathlen:5");
    QTest::newRow("leaf with a path length is refused")
        << false << 3 << 0 << prefix + "leaf certificate (ca=false) the PathLength MUST be 0!\n"
        << QByteArray("CA:TRUE, pathlen:5");
}

void TestZIDCertificate::basicConstraints()
{
    QFETCH(bool, ca);
    QFETCH(int, pathLength);
    QFETCH(int, result);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, extension);

    ZIDCertificate certificate;
    QCOMPARE(certificate.SetBasicConstraints(true, 5), 1);
    DiagnosticCapture capture;
    QCOMPARE(certificate.SetBasicConstraints(ca, pathLength), result);
    QCOMPARE(capture.take(), message);

    // The extension text is made in the context of the issuer: here the certificate itself.
    certificate.mpIssuerX509 = certificate.mpX509;
    QCOMPARE(certificate.ApplyBasicConstraints(), 1);
    bool critical = false;
    QCOMPARE(extensionText(certificate.mpX509, NID_basic_constraints, &critical), extension);
    QVERIFY(critical);
    QVERIFY_OPENSSL_QUEUE_EMPTY();
}

void TestZIDCertificate::keyUsage_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<unsigned>("cleared");
    QTest::addColumn<QByteArray>("extension");

    QTest::newRow("leaf 0x005") << 0x005u << 0u << QByteArray("Digital Signature, Key Encipherment");
    QTest::newRow("authority 0x020") << 0x020u << 0u << QByteArray("Certificate Sign");
    QTest::newRow("0x060") << 0x060u << 0u << QByteArray("Certificate Sign, CRL Sign");
    QTest::newRow("every flag with a text")
        << 0x1fdu << 0u
        << QByteArray("Digital Signature, Key Encipherment, Data Encipherment, Key Agreement, Certificate Sign, "
                      "CRL Sign, Encipher Only, Decipher Only");
    QTest::newRow("0x002 alone leaves the extension untouched") << 0x002u << 0u << QByteArray("Decipher Only");
    QTest::newRow("cleared flags leave the others") << 0x065u << 0x041u << QByteArray("Key Encipherment, Certificate Sign");
    QTest::newRow("everything cleared leaves the extension") << 0x020u << 0x020u << QByteArray("Decipher Only");
}

void TestZIDCertificate::keyUsage()
{
    QFETCH(unsigned, flags);
    QFETCH(unsigned, cleared);
    QFETCH(QByteArray, extension);

    ZIDCertificate certificate;
    certificate.mpIssuerX509 = certificate.mpX509;
    // An extension already present, which only a key usage with a text replaces.
    QCOMPARE(OpenSSLUtil::X509AddV3Extension(certificate.mpX509, certificate.mpX509, NID_key_usage, "decipherOnly"),
             1);
    certificate.SetKeyUsage(flags, true);
    certificate.SetKeyUsage(cleared, false);
    QCOMPARE(certificate.ApplyKeyUsage(), 1);
    bool critical = true;
    QCOMPARE(extensionText(certificate.mpX509, NID_key_usage, &critical), extension);
    QVERIFY(!critical);
    QCOMPARE(X509_get_ext_count(certificate.mpX509), 1);
}

void TestZIDCertificate::initReads_data()
{
    QTest::addColumn<CertificateMaker>("maker");
    QTest::addColumn<int>("succeeds");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<std::int64_t>("serial");
    QTest::addColumn<bool>("ca");
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<QByteArray>("unit");

    const QByteArray failed = "ZIDCertificate::Init(): Init certificate failed!\n";
    auto maker = [this](std::vector<NameEntry> subject, QByteArray constraints, std::int64_t serial)
    { return CertificateMaker([=] { return certificateFor(subject, constraints, serial, mKey.get()); }); };

    QTest::newRow("authority") << maker(names(".ca"), "critical,CA:TRUE,pathlen:3", 42) << 1 << QByteArray()
                               << std::int64_t(42) << true << 3 << QByteArray("Unit");
    QTest::newRow("leaf without path length") << maker(names("CS.leaf"), "critical,CA:FALSE", 7) << 1
                                              << QByteArray() << std::int64_t(7) << false << 0 << QByteArray("Unit");
    QTest::newRow("CA without path length reads 0") << maker(names(".ca"), "critical,CA:TRUE", 7) << 1
                                                    << QByteArray() << std::int64_t(7) << true << 0
                                                    << QByteArray("Unit");
    QTest::newRow("absent OU keeps the member")
        << maker({{NID_commonName, ".ca"}, {NID_organizationName, "Org"}}, "critical,CA:TRUE,pathlen:1", 7) << 1
        << QByteArray() << std::int64_t(7) << true << 1 << QByteArray("kept");
    QTest::newRow("empty OU fails")
        << maker({{NID_commonName, ".ca"}, {NID_organizationalUnitName, "", V_ASN1_PRINTABLESTRING}},
                 "critical,CA:TRUE,pathlen:1", 7)
        << 0 << failed << std::int64_t(7) << false << 0 << QByteArray("");
    QTest::newRow("no basicConstraints fails")
        << maker(names(".ca"), QByteArray(), 7) << 0
        << "OpenSSLUtil::X509ExtractBasicConstraints(): Reading Basic Constraints failed!\n" + failed
        << std::int64_t(7) << false << 0 << QByteArray("Unit");
    QTest::newRow("serial 2147483647") << maker(names(".ca"), "critical,CA:TRUE,pathlen:1", 2147483647) << 1
                                       << QByteArray() << std::int64_t(2147483647) << true << 1
                                       << QByteArray("Unit");
    QTest::newRow("serial 2147483648 reads -1") << maker(names(".ca"), "critical,CA:TRUE,pathlen:1", 2147483648)
                                                << 1 << QByteArray() << std::int64_t(-1) << true << 1
                                                << QByteArray("Unit");
}

void TestZIDCertificate::initReads()
{
    QFETCH(CertificateMaker, maker);
    QFETCH(int, succeeds);
    QFETCH(QByteArray, message);
    QFETCH(std::int64_t, serial);
    QFETCH(bool, ca);
    QFETCH(int, pathLength);
    QFETCH(QByteArray, unit);

    const X509Ptr source = maker();
    QVERIFY(source);
    ZIDCertificate certificate;
    certificate.SetSubjectNames(nullptr, "kept", nullptr, nullptr);
    DiagnosticCapture capture;
    QCOMPARE(certificate.Init(source.get()) != 0, succeeds != 0);
    QCOMPARE(capture.take(), message);

    QCOMPARE(certificate.getSerialNumber(), serial);
    QCOMPARE(certificate.mCA, ca);
    QCOMPARE(certificate.getPathLength(), pathLength);
    QCOMPARE(QByteArray::fromStdString(certificate.mSubject.organizationUnitName), unit);
    // A copy is kept whatever the outcome; the caller's certificate stays the caller's.
    QVERIFY(certificate.mpX509 != nullptr && certificate.mpX509 != source.get());
    QCOMPARE(der(certificate.mpX509), der(source.get()));
    if (succeeds)
    {
        QCOMPARE(certificate.getIssuerOrganizationName(), std::string("Issuer Org"));
        QCOMPARE(certificate.getValidityStart(), std::string("Jan  1 00:00:00 2024 GMT"));
        QCOMPARE(certificate.getValidityEnd(), std::string("Jan  1 00:00:00 2030 GMT"));
        QVERIFY_OPENSSL_QUEUE_EMPTY();
    }
}

void TestZIDCertificate::thumbprint()
{
    const QByteArray expected = keyThumbprintBase64(mRootKey.get());
    char* text = new char[4]; // a buffer already there is freed first
    QCOMPARE(mRoot->getSubjectPublicKeyThumbprint(&text, true), 29);
    QCOMPARE(QByteArray(text), expected + '\n');
    QVERIFY(expected.endsWith('='));
    QCOMPARE(mRoot->getSubjectPublicKeyThumbprint(&text, false), 20);
    QCOMPARE(QByteArray(text, 20), keyThumbprint(mRootKey.get()));
    delete[] text;
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    ZIDCertificate empty; // no subjectKeyIdentifier: 0, no message
    text = nullptr;
    DiagnosticCapture capture;
    QCOMPARE(empty.getSubjectPublicKeyThumbprint(&text, true), 0);
    QVERIFY(text == nullptr);
    X509_free(empty.mpX509);
    empty.mpX509 = nullptr;
    QCOMPARE(empty.getSubjectPublicKeyThumbprint(&text, true), 0);
    QCOMPARE(capture.take(), QByteArray("ZIDCertificate::getSubjectPublicKeyThumbprint(): openSSL X509 structure "
                                        "to get thumbprint from is not initialized!\n"));
}

void TestZIDCertificate::verifySelfSignature()
{
    // Issued in memory, not re-read: the signature covers what the object holds.
    QCOMPARE(mRoot->VerifySelfSignature(), 1);

    ZIDCertificate certificate;
    QCOMPARE(certificate.VerifySelfSignature(), 0); // no public key yet
    CertificateRecipe recipe;
    recipe.subject = names(".other");
    recipe.key = mKey.get();
    recipe.signingKey = mOtherKey.get();
    const X509Ptr signedByAnother = makeCertificate(recipe);
    DiagnosticCapture capture;
    QVERIFY(certificate.Init(signedByAnother.get()) == 0); // no basicConstraints: still held
    capture.take();
    QCOMPARE(certificate.VerifySelfSignature(), 0);
    QVERIFY_OPENSSL_QUEUE_EMPTY();
}

void TestZIDCertificate::char2Int64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::int64_t>("value");
    QTest::newRow("digits") << QByteArray("123") << std::int64_t(123);
    QTest::newRow("leading white space and minus") << QByteArray(" \t-42") << std::int64_t(-42);
    QTest::newRow("plus sign") << QByteArray("+7") << std::int64_t(7);
    QTest::newRow("stops at the first non-digit") << QByteArray("12abc") << std::int64_t(12);
    QTest::newRow("no digit") << QByteArray("abc") << std::int64_t(0);
    QTest::newRow("empty") << QByteArray("") << std::int64_t(0);
    QTest::newRow("beyond 32 bits") << QByteArray("4294967297") << std::int64_t(4294967297LL);
    QTest::newRow("largest") << QByteArray("9223372036854775807") << std::int64_t(INT64_MAX);
}

void TestZIDCertificate::char2Int64()
{
    QFETCH(QByteArray, text);
    QFETCH(std::int64_t, value);
    QCOMPARE(Char2Int64(text.constData()), value);

    DiagnosticCapture capture;
    QCOMPARE(Char2Int64(nullptr), std::int64_t(-1));
    QCOMPARE(capture.take(), QByteArray("Char2Int64(): !p"));
}

void TestZIDCertificate::issueRootWithNewKey()
{
    ZIDCertificate root;
    setRootParameters(root);
    // The default end lies in the past by now; the profile check wants a valid certificate.
    root.SetValidityEnd(std::time(nullptr) + 365 * 86400);
    QVERIFY(root.IssueCertificate(nullptr, nullptr, nullptr) != 0);
    QVERIFY_OPENSSL_QUEUE_EMPTY();
    QVERIFY(root.mpRSA != nullptr);
    QVERIFY(root.mpIssuerKey == root.mpKey && root.mpIssuerX509 == root.mpX509);
    QCOMPARE(EVP_PKEY_get_bits(root.mpKey), 2048);
    BIGNUM* exponent = nullptr;
    QVERIFY(EVP_PKEY_get_bn_param(root.mpKey, "e", &exponent));
    const BigNumPtr ownedExponent(exponent);
    QCOMPARE(quint64(BN_get_word(exponent)), quint64(65537));

    const X509Ptr read = reread(root.mpX509);
    QVERIFY(sameKey(X509_get0_pubkey(read.get()), root.mpKey));
    QCOMPARE(X509_verify(read.get(), root.mpKey), 1);
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(read.get()), X509_get_subject_name(read.get())), 0);
    QCOMPARE(nameText(X509_get_subject_name(read.get())),
             QString("CN=.root/O=Root Org/OU=Root Unit/dnQualifier=%1")
                 .arg(QString::fromLatin1(keyThumbprintBase64(root.mpKey))));
    QCOMPARE(extensionOrder(read.get()),
             QString("basicConstraints,keyUsage,subjectKeyIdentifier,authorityKeyIdentifier"));
    // Its own key identifier, its own issuer name and serial.
    const AuthorityKeyIdPtr aki(static_cast<AUTHORITY_KEYID*>(
        X509_get_ext_d2i(read.get(), NID_authority_key_identifier, nullptr, nullptr)));
    QVERIFY(aki && aki->keyid && aki->issuer && aki->serial);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(aki->keyid)), ASN1_STRING_length(aki->keyid)),
             keyThumbprint(root.mpKey));
    QCOMPARE(ASN1_INTEGER_cmp(aki->serial, X509_get0_serialNumber(read.get())), 0);

    ChainCheck::Options options;
    options.lastIsLeaf = false;
    const QStringList findings = ChainCheck::check({root.mpX509}, options);
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

void TestZIDCertificate::serialWrapping_data()
{
    QTest::addColumn<std::int64_t>("stored");
    QTest::addColumn<std::int64_t>("issued");
    QTest::newRow("1") << std::int64_t(1) << std::int64_t(1);
    QTest::newRow("2147483647 stays") << std::int64_t(2147483647) << std::int64_t(2147483647);
    QTest::newRow("2147483648 turns negative") << std::int64_t(2147483648LL) << std::int64_t(-2147483648LL);
    QTest::newRow("4294967295 is -1") << std::int64_t(4294967295LL) << std::int64_t(-1);
    QTest::newRow("2^32 + 1 wraps to 1") << std::int64_t(4294967297LL) << std::int64_t(1);
    QTest::newRow("negative stays") << std::int64_t(-5) << std::int64_t(-5);
}

// The command line's path writes all 64 bits.
void TestZIDCertificate::wideSerials_data()
{
    QTest::addColumn<std::int64_t>("serial");
    QTest::newRow("2^32 + 1 whole") << std::int64_t(4294967297LL);
    QTest::newRow("2^63 - 1 whole") << std::int64_t(0x7fffffffffffffffLL);
}

void TestZIDCertificate::wideSerials()
{
    QFETCH(std::int64_t, serial);
    ZIDCertificate certificate;
    setRootParameters(certificate);
    certificate.SetWideSerialNumber(serial);
    QVERIFY(certificate.IssueCertificate(nullptr, nullptr, share(mKey)) != 0);
    QCOMPARE(serialOf(certificate.mpX509), serial);
    // The window's setter afterwards is the window's rule again.
    certificate.SetSerialNumber(serial);
    QVERIFY(certificate.IssueCertificate(nullptr, nullptr, share(mKey)) != 0);
    QCOMPARE(serialOf(certificate.mpX509), std::int64_t(std::int32_t(std::uint32_t(serial))));
}

void TestZIDCertificate::serialWrapping()
{
    QFETCH(std::int64_t, stored);
    QFETCH(std::int64_t, issued);
    ZIDCertificate certificate;
    setRootParameters(certificate);
    certificate.SetSerialNumber(stored);
    QVERIFY(certificate.IssueCertificate(nullptr, nullptr, share(mKey)) != 0);
    QCOMPARE(serialOf(certificate.mpX509), issued);
}

void TestZIDCertificate::validity_data()
{
    QTest::addColumn<std::int64_t>("start");
    QTest::addColumn<std::int64_t>("end");
    QTest::addColumn<int>("defaultMonth"); // month of the default end, and a wrong daylight-saving hint
    QTest::addColumn<std::int64_t>("expectedEnd");
    QTest::addColumn<int>("endType");

    const auto local = [](int month)
    { return QDateTime(QDate(2025, month, 1), QTime(1, 0), Qt::LocalTime).toSecsSinceEpoch(); };
    QTest::newRow("default end: 1 January 2025 01:00 local")
        << std::int64_t(0) << std::int64_t(0) << 1 << std::int64_t(local(1)) << int(V_ASN1_UTCTIME);
    QTest::newRow("default end in summer: the C library decides daylight saving")
        << std::int64_t(0) << std::int64_t(0) << 7 << std::int64_t(local(7)) << int(V_ASN1_UTCTIME);
    QTest::newRow("chosen start and end") << std::int64_t(1700000000) << std::int64_t(1800000000) << 1
                                          << std::int64_t(1800000000) << int(V_ASN1_UTCTIME);
    QTest::newRow("end in 2049 is UTCTime") << std::int64_t(0) << std::int64_t(2524607999LL) << 1
                                            << std::int64_t(2524607999LL) << int(V_ASN1_UTCTIME);
    QTest::newRow("end in 2050 is GeneralizedTime") << std::int64_t(0) << std::int64_t(2524608000LL) << 1
                                                    << std::int64_t(2524608000LL) << int(V_ASN1_GENERALIZEDTIME);
}

void TestZIDCertificate::validity()
{
    QFETCH(std::int64_t, start);
    QFETCH(std::int64_t, end);
    QFETCH(int, defaultMonth);
    QFETCH(std::int64_t, expectedEnd);
    QFETCH(int, endType);

    ZIDCertificate certificate;
    setRootParameters(certificate);
    certificate.SetValidityStart(start);
    certificate.SetValidityEnd(end);
    certificate.mDefaultValidityEnd.tm_mon = defaultMonth - 1;
    certificate.mDefaultValidityEnd.tm_isdst = 0;
    const std::int64_t before = std::time(nullptr);
    QVERIFY(certificate.IssueCertificate(nullptr, nullptr, share(mKey)) != 0);
    const std::int64_t after = std::time(nullptr);

    QCOMPARE(seconds(X509_get0_notAfter(certificate.mpX509)), expectedEnd);
    QCOMPARE(ASN1_STRING_type(X509_get0_notAfter(certificate.mpX509)), endType);
    const std::int64_t notBefore = seconds(X509_get0_notBefore(certificate.mpX509));
    if (start != 0)
        QCOMPARE(notBefore, start);
    else
        QVERIFY2(notBefore >= before && notBefore <= after, qPrintable(QString::number(notBefore)));
}

void TestZIDCertificate::signingAlgorithm_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("nid");
    QTest::newRow("default") << -1 << int(NID_sha256WithRSAEncryption);
    QTest::newRow("0 is SHA-1") << 0 << int(NID_sha1WithRSAEncryption);
    QTest::newRow("1 is SHA-256") << 1 << int(NID_sha256WithRSAEncryption);
    QTest::newRow("any other value is SHA-256") << 7 << int(NID_sha256WithRSAEncryption);
}

void TestZIDCertificate::signingAlgorithm()
{
    QFETCH(int, choice);
    QFETCH(int, nid);
    ZIDCertificate certificate;
    setRootParameters(certificate);
    if (choice >= 0)
        certificate.SetSigningAlgorithm(choice);
    QVERIFY(certificate.IssueCertificate(nullptr, nullptr, share(mKey)) != 0);
    QCOMPARE(X509_get_signature_nid(certificate.mpX509), nid);
}

void TestZIDCertificate::issuerOrganizationWins()
{
    ZIDCertificate intermediate;
    intermediate.SetBasicConstraints(true, 1);
    intermediate.SetKeyUsage(ZIDCertificate::KeyCertSign, true);
    intermediate.SetSubjectNames("Another Org", "Unit", ".intermediate", nullptr);
    intermediate.SetSerialNumber(2);
    QVERIFY(intermediate.IssueCertificate(kRootPassword, path("root.p12"), share(mKey)) != 0);
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    std::string organization;
    QVERIFY(OpenSSLUtil::X509ExtractSubjectOrganizationName(intermediate.mpX509, &organization) > 0);
    QCOMPARE(QByteArray::fromStdString(organization), kRootOrganization);
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(intermediate.mpX509), X509_get_subject_name(mRoot->mpX509)), 0);
    QVERIFY(intermediate.mpIssuerX509 != intermediate.mpX509 && intermediate.mpIssuerKey != intermediate.mpKey);
    QVERIFY(intermediate.mpChain != nullptr);
    QCOMPARE(sk_X509_num(intermediate.mpChain), 0);
}

void TestZIDCertificate::issuerCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QByteArray>("message");
    const QByteArray root = path("root.p12");
    QTest::newRow("wrong password") << root << true
                                    << QByteArray("OpenSSLUtil::PKCS12Extract(): PKCS12_parse() failed!\n");
    QTest::newRow("no password and no console") << root << false << QByteArray("Enter password:\n\n");
    QTest::newRow("missing file") << path("absent.p12") << true
                                  << "OpenSSLUtil::PKCS12Extract(): Failed opening file: " + path("absent.p12") +
                                         "!\n";
}

void TestZIDCertificate::issuerCannotBeRead()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, password);
    QFETCH(QByteArray, message);

    ZIDCertificate certificate;
    setRootParameters(certificate);
    NoConsole noConsole;
    DiagnosticCapture capture;
    QCOMPARE(certificate.IssueCertificate(password ? "wrong" : nullptr, file.constData(), share(mKey)), 0);
    QCOMPARE(capture.take(), message);
    QVERIFY(certificate.mpIssuerKey == nullptr && certificate.mpIssuerX509 == nullptr);
    QVERIFY(certificate.mpKey != nullptr); // nothing is rolled back
    QVERIFY_OPENSSL_QUEUE_EMPTY();
}

void TestZIDCertificate::ownIssuerReleasedOnce_data()
{
    QTest::addColumn<Operation>("operation");
    const QByteArray root = path("root.p12");
    const QByteArray pem = path("root.pem");
    QTest::newRow("destroyed") << Operation([](ZIDCertificate&) { return 1; });
    QTest::newRow("issued again from a file")
        << Operation([=](ZIDCertificate& c) { return c.IssueCertificate(kRootPassword, root, share(mKey)); });
    QTest::newRow("issued again as its own issuer")
        << Operation([this](ZIDCertificate& c) { return c.IssueCertificate(nullptr, nullptr, share(mKey)); });
    QTest::newRow("ReadPKCS12") << Operation([=](ZIDCertificate& c) { return c.ReadPKCS12(root, kRootPassword); });
    QTest::newRow("ReadRootPKCS12")
        << Operation([=](ZIDCertificate& c) { return c.ReadRootPKCS12(root, kRootPassword); });
    QTest::newRow("ReadPem") << Operation([=](ZIDCertificate& c) { return c.ReadPem(pem); });
    QTest::newRow("Init with another certificate")
        << Operation([this](ZIDCertificate& c) { return c.Init(mRoot->mpX509); });
    QTest::newRow("RewrapCertificate")
        << Operation([=](ZIDCertificate& c) { return c.RewrapCertificate(kRootPassword, root); });
}

void TestZIDCertificate::ownIssuerReleasedOnce()
{
    // The sanitizer build proves "once": a second free or a use after free aborts the test.
    QFETCH(Operation, operation);
    auto certificate = std::make_unique<ZIDCertificate>();
    setRootParameters(*certificate);
    QVERIFY(certificate->IssueCertificate(nullptr, nullptr, share(mOtherKey)) != 0);
    QVERIFY(certificate->mpIssuerX509 == certificate->mpX509);
    QVERIFY(operation(*certificate) != 0);
    QVERIFY(certificate->mpX509 != nullptr);
    certificate.reset();
}

void TestZIDCertificate::rewrap()
{
    CertificateRecipe recipe;
    recipe.subject = names("CS.old", "Old Org", "Old Unit");
    recipe.key = mKey.get();
    recipe.serial = 77;
    recipe.extensions = {{NID_basic_constraints, "critical,CA:FALSE"},
                         {NID_key_usage, "digitalSignature,keyEncipherment"},
                         {NID_subject_key_identifier, "hash"}};
    const X509Ptr old = makeCertificate(recipe);
    QVERIFY(EngineTest::writeAll(path("old.pem"), pemOf(old.get())));

    ZIDCertificate certificate;
    QVERIFY(certificate.ReadPem(path("old.pem")) != 0);
    const std::int64_t before = std::time(nullptr);
    QVERIFY(certificate.RewrapCertificate(kRootPassword, path("root.p12")) != 0);
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    const X509Ptr read = reread(certificate.mpX509);
    QVERIFY(sameKey(X509_get0_pubkey(read.get()), mKey.get()));
    QCOMPARE(X509_verify(read.get(), mRootKey.get()), 1);
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(read.get()), X509_get_subject_name(mRoot->mpX509)), 0);
    QCOMPARE(serialOf(read.get()), std::int64_t(77));
    QCOMPARE(nameText(X509_get_subject_name(read.get())),
             QString("CN=CS.old/O=Root Org/OU=Old Unit/dnQualifier=%1")
                 .arg(QString::fromLatin1(keyThumbprintBase64(mKey.get()))));
    QCOMPARE(extensionText(read.get(), NID_basic_constraints), QByteArray("CA:FALSE"));
    QCOMPARE(extensionText(read.get(), NID_key_usage), QByteArray("Digital Signature, Key Encipherment"));
    QCOMPARE(seconds(X509_get0_notAfter(read.get())),
             QDateTime(QDate(2025, 1, 1), QTime(1, 0), Qt::LocalTime).toSecsSinceEpoch());
    QVERIFY(seconds(X509_get0_notBefore(read.get())) >= before);
    // The public key alone: there is no private key to write.
    QVERIFY(certificate.mpRSA != nullptr);
}

void TestZIDCertificate::rewrapCaWithoutPathLength()
{
    const X509Ptr old = certificateFor(names(".ca"), "critical,CA:TRUE", 5, mKey.get());
    ZIDCertificate certificate;
    QVERIFY(certificate.Init(old.get()) != 0);
    QVERIFY(certificate.RewrapCertificate(kRootPassword, path("root.p12")) != 0);
    QCOMPARE(extensionText(certificate.mpX509, NID_basic_constraints), QByteArray("CA:TRUE, pathlen:0"));
}

void TestZIDCertificate::readers()
{
    ZIDCertificate fromPem;
    QVERIFY(fromPem.ReadPem(path("root.pem")) != 0);
    QCOMPARE(der(fromPem.mpX509), der(mRoot->mpX509));
    QCOMPARE(fromPem.getPathLength(), 3);
    QCOMPARE(QByteArray::fromStdString(fromPem.getIssuerOrganizationName()), kRootOrganization);
    std::string start, end;
    OpenSSLUtil::X509ExtractValidityStart(mRoot->mpX509, &start);
    OpenSSLUtil::X509ExtractValidityEnd(mRoot->mpX509, &end);
    QCOMPARE(fromPem.getValidityStart(), start);
    QCOMPARE(fromPem.getValidityEnd(), end);
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    ZIDCertificate fromPkcs12;
    QVERIFY(fromPkcs12.ReadPKCS12(path("root.p12"), kRootPassword) != 0);
    QCOMPARE(der(fromPkcs12.mpX509), der(mRoot->mpX509));
    QVERIFY(sameKey(fromPkcs12.mpKey, mRootKey.get()));
    QVERIFY(fromPkcs12.mpRSA == nullptr); // a new object gets no RSA view
    QCOMPARE(fromPkcs12.getPathLength(), 3);
    QCOMPARE(fromPkcs12.getValidityEnd(), end);
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    DiagnosticCapture capture;
    ZIDCertificate wrongPassword;
    QCOMPARE(wrongPassword.ReadPKCS12(path("root.p12"), "wrong"), 0);
    QCOMPARE(capture.take(), QByteArray("OpenSSLUtil::PKCS12Extract(): PKCS12_parse() failed!\n"
                                        "ZIDCertificate::ReadPKCS12(): PKCS12Extract failed!\n"));
    ZIDCertificate missing;
    QCOMPARE(missing.ReadPem(path("absent.pem")), 0);
    QCOMPARE(capture.take(), QByteArray());

    // An issuing file fills the issuer members only.
    ZIDCertificate issuer;
    issuer.SetSubjectNames("O", "OU", "CN", nullptr);
    X509* own = issuer.mpX509;
    QCOMPARE(issuer.ReadRootPKCS12(path("root.p12"), kRootPassword), 1);
    QVERIFY(issuer.mpX509 == own && issuer.mpKey == nullptr);
    QCOMPARE(der(issuer.mpIssuerX509), der(mRoot->mpX509));
    QVERIFY(sameKey(issuer.mpIssuerKey, mRootKey.get()));
    QCOMPARE(issuer.mSubject.commonName, std::string("CN"));
}

void TestZIDCertificate::readPkcs12WithEmptyOu()
{
    const X509Ptr emptyUnit = certificateFor({{NID_commonName, ".ca"},
                                              {NID_organizationName, "Org"},
                                              {NID_organizationalUnitName, "", V_ASN1_PRINTABLESTRING}},
                                             "critical,CA:TRUE,pathlen:1", 9, mKey.get());
    QCOMPARE(OpenSSLUtil::PKCS12Write(path("empty-ou.p12"), emptyUnit.get(), mKey.get(), nullptr, "pw"), 1);
    ZIDCertificate certificate;
    DiagnosticCapture capture;
    QCOMPARE(certificate.ReadPKCS12(path("empty-ou.p12"), "pw"), 0);
    QCOMPARE(capture.take(), QByteArray("ZIDCertificate::Init(): Init certificate failed!\n"));
    // The file was read all the same.
    QVERIFY(certificate.mpKey != nullptr);
    QCOMPARE(der(certificate.mpX509), der(emptyUnit.get()));
}

void TestZIDCertificate::readPkcs12TakesTheReadKeyAsRsaView()
{
    // An object that held an RSA view (from re-signing) gets the view of the key it reads.
    ZIDCertificate certificate;
    QVERIFY(certificate.ReadPem(path("root.pem")) != 0);
    QVERIFY(certificate.RewrapCertificate(kRootPassword, path("root.p12")) != 0);
    QVERIFY(certificate.mpRSA != nullptr);
    const X509Ptr other = certificateFor(names(".other"), "critical,CA:TRUE,pathlen:1", 3, mOtherKey.get());
    QCOMPARE(OpenSSLUtil::PKCS12Write(path("other.p12"), other.get(), mOtherKey.get(), nullptr, "pw"), 1);
    QVERIFY(certificate.ReadPKCS12(path("other.p12"), "pw") != 0);
    QVERIFY(certificate.WritePrivateKeyPem(path("other-key.pem"), nullptr) != 0);

    QFile file(QFile::decodeName(path("other-key.pem")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    const BioPtr memory(BIO_new_mem_buf(text.constData(), int(text.size())));
    const EvpPkeyPtr written(PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, nullptr));
    QVERIFY(sameKey(written.get(), mOtherKey.get()));
    QCOMPARE(fileMode(file.fileName()), 0600u);
}

void TestZIDCertificate::writers()
{
    QVERIFY(mRoot->WriteRaw(path("root.der")) != 0);
    QCOMPARE(readAll(QFile::decodeName(path("root.der"))), der(mRoot->mpX509));
    QCOMPARE(readAll(QFile::decodeName(path("root.pem"))), pemOf(mRoot->mpX509));
    QCOMPARE(fileMode(QFile::decodeName(path("root.p12"))), 0600u);
    QVERIFY_OPENSSL_QUEUE_EMPTY();

    // The key was handed in, so the object has no RSA view to write.
    DiagnosticCapture capture;
    QCOMPARE(mRoot->WritePrivateKeyPem(path("root-key.pem"), nullptr), 0);
    QCOMPARE(capture.take(), QByteArray("ZIDCertificate::WritePrivateKeyPem(): Private key missing!\n"));
    ZIDCertificate keyless;
    QCOMPARE(keyless.WritePKCS12(path("keyless.p12"), "pw"), 0);
    QCOMPARE(capture.take(), QByteArray("ZIDCertificate::WritePKCS12(): Certificate key missing!\n"));
    QVERIFY(!QFile::exists(QFile::decodeName(path("keyless.p12"))));

    // A re-signed certificate has an RSA view of its public key only: writing it fails cleanly.
    ZIDCertificate rewrapped;
    QVERIFY(rewrapped.ReadPem(path("root.pem")) != 0);
    QVERIFY(rewrapped.RewrapCertificate(kRootPassword, path("root.p12")) != 0);
    QCOMPARE(rewrapped.WritePrivateKeyPem(path("public-only.pem"), nullptr), 0);
    QVERIFY(!QFile::exists(QFile::decodeName(path("public-only.pem"))));
}

void TestZIDCertificate::writePkcs12TwiceWritesTheSameChain()
{
    ZIDCertificate leaf;
    QVERIFY(leaf.SetBasicConstraints(false, 0));
    leaf.SetKeyUsage(ZIDCertificate::DigitalSignature | ZIDCertificate::KeyEncipherment, true);
    leaf.SetSubjectNames(nullptr, "Unit", "CS.leaf", nullptr);
    leaf.SetSerialNumber(3);
    QVERIFY(leaf.IssueCertificate(kRootPassword, path("root.p12"), share(mKey)) != 0);
    QVERIFY(leaf.WritePKCS12(path("first.p12"), "pw") != 0);
    QVERIFY(leaf.WritePKCS12(path("second.p12"), "pw") != 0);
    QCOMPARE(sk_X509_num(leaf.mpChain), 0); // the object's list is not changed by a write

    for (const char* name : {"first.p12", "second.p12"})
    {
        const ChainCheck::Pkcs12Contents contents = ChainCheck::loadPkcs12(QFile::decodeName(path(name)), "pw");
        QVERIFY2(contents.ok(), qPrintable(contents.error));
        QCOMPARE(int(contents.chain.size()), 1);
        QCOMPARE(der(contents.chain[0].get()), der(mRoot->mpX509));
        const QStringList findings =
            ChainCheck::checkPkcs12File(QFile::decodeName(path(name)), "pw", {mRoot->mpX509});
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    }
}

void TestZIDCertificate::containerReadAndWrittenAgain()
{
    // What was read carries the bag attributes of its file; written again, each bag still has
    // one friendlyName and one localKeyID.
    ZIDCertificate leaf;
    QVERIFY(leaf.ReadPKCS12(path("first.p12"), "pw") != 0);
    QVERIFY(leaf.WritePKCS12(path("again.p12"), "again") != 0);
    QCOMPARE(bagAttributeCounts(path("first.p12"), "pw"), QStringList({"2", "2", "2"}));
    QCOMPARE(bagAttributeCounts(path("again.p12"), "again"), QStringList({"2", "2", "2"}));
    const QStringList findings = ChainCheck::checkPkcs12File(QFile::decodeName(path("again.p12")), "again",
                                                             {mRoot->mpX509});
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    ZIDCertificate reread;
    QVERIFY(reread.ReadPKCS12(path("again.p12"), "again") != 0);
    QCOMPARE(der(reread.mpX509), der(leaf.mpX509));
    QVERIFY(sameKey(reread.mpKey, leaf.mpKey));
}

void TestZIDCertificate::nullArguments_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("message");
    const QByteArray invalidPath = "(): Invalid path/file!\n";
    auto row = [&](const char* name, Operation operation, const QByteArray& message)
    { QTest::newRow(name) << operation << "ZIDCertificate::" + QByteArray(name) + message; };
    row("ReadPem", [](ZIDCertificate& c) { return c.ReadPem(nullptr); }, invalidPath);
    row("ReadPKCS12", [](ZIDCertificate& c) { return c.ReadPKCS12(nullptr, "pw"); }, invalidPath);
    row("ReadRootPKCS12", [](ZIDCertificate& c) { return c.ReadRootPKCS12(nullptr, "pw"); }, invalidPath);
    row("WritePem", [](ZIDCertificate& c) { return c.WritePem(nullptr); }, invalidPath);
    row("WriteRaw", [](ZIDCertificate& c) { return c.WriteRaw(nullptr); }, invalidPath);
    row("WritePKCS12", [](ZIDCertificate& c) { return c.WritePKCS12(nullptr, "pw"); }, invalidPath);
    row("WritePrivateKeyPem", [](ZIDCertificate& c) { return c.WritePrivateKeyPem(nullptr, "pw"); }, invalidPath);
    row("Init", [](ZIDCertificate& c) { return c.Init(nullptr); }, "(): !pX509!\n");
    row(
        "getSubjectPublicKeyThumbprint", [](ZIDCertificate& c) { return c.getSubjectPublicKeyThumbprint(nullptr, true); },
        "(): Cannot assign allocated memory to NULL-Pointer!\n");
    row(
        "CreateCertificate", [](ZIDCertificate& c) { return c.CreateCertificate(nullptr, c.mpX509, nullptr); },
        "(): Invalid root certificate/signing key!\n");
    row(
        "RewrapCertificate", [](ZIDCertificate& c) { return c.RewrapCertificate("pw", nullptr); },
        "(): Invalid root file!\n");
    QTest::newRow("RewrapCertificate without certificate")
        << Operation(
               [](ZIDCertificate& c)
               {
                   X509_free(c.mpX509);
                   c.mpX509 = nullptr;
                   return c.RewrapCertificate("pw", "file");
               })
        << QByteArray("ZIDCertificate::RewrapCertificate(): Invalid certificate!\n");
}

void TestZIDCertificate::nullArguments()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, message);
    ZIDCertificate certificate;
    DiagnosticCapture capture;
    QCOMPARE(operation(certificate), 0);
    QCOMPARE(capture.take(), message);
    QVERIFY_OPENSSL_QUEUE_EMPTY();
}

QTEST_GUILESS_MAIN(TestZIDCertificate)
#include "tst_zidcertificate.moc"
