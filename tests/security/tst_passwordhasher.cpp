#include "passwordhasher.h"

#include <QTest>

class TstPasswordHasher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedValueIsArgon2id_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("otherCase"); // the same letters in another case, if any
        QTest::newRow("ascii") << QStringLiteral("Secret1") << QStringLiteral("secret1");
        QTest::newRow("spaces kept") << QStringLiteral("  two words  ") << QString();
        QTest::newRow("cyrillic") << QStringLiteral("Пароль123") << QStringLiteral("пароль123");
        QTest::newRow("cjk") << QStringLiteral("密码密码密码") << QString();
        QTest::newRow("emoji") << QStringLiteral("🔧🚗🔧🚗🔧🚗") << QString();
    }
    // Guards against storing the password itself or a reversible form, another algorithm than
    // Argon2id, and a check that accepts a near miss (extra or missing character, trimmed
    // spaces, other letter case).
    void storedValueIsArgon2id()
    {
        QFETCH(QString, password);
        QFETCH(QString, otherCase);
        const PasswordHasher hasher(PasswordHasher::Cost::TestOnlyMinimum);
        const QByteArray stored = hasher.hash(password);
        QVERIFY(stored.startsWith("$argon2id$"));
        QVERIFY(!stored.contains(password.toUtf8()));
        QVERIFY(hasher.verify(stored, password));
        QVERIFY(!hasher.verify(stored, password + u'x'));
        QVERIFY(!hasher.verify(stored, password.chopped(1)));
        QVERIFY(!hasher.verify(stored, password.trimmed()) || password.trimmed() == password);
        if (!otherCase.isEmpty())
            QVERIFY(!hasher.verify(stored, otherCase));
    }

    // Guards against a constant salt, under which equal passwords give equal stored values.
    void equalPasswordsGiveDifferentHashes()
    {
        const PasswordHasher hasher(PasswordHasher::Cost::TestOnlyMinimum);
        QCOMPARE_NE(hasher.hash(QStringLiteral("secret1")), hasher.hash(QStringLiteral("secret1")));
    }

    // Guards against comparing raw code units: "é" typed as one character or as "e" with a
    // combining accent is the same password.
    void canonicalFormsMatch()
    {
        const PasswordHasher hasher(PasswordHasher::Cost::TestOnlyMinimum);
        const QString composed = QStringLiteral("caf\u00e9-123");
        const QString decomposed = QStringLiteral("cafe\u0301-123");
        QCOMPARE_NE(composed, decomposed);
        QVERIFY(hasher.verify(hasher.hash(composed), decomposed));
        QVERIFY(hasher.verify(hasher.hash(decomposed), composed));
    }

    void foreignStoredValues_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("the password itself") << QByteArray("secret1");
        QTest::newRow("argon2i, not argon2id")
            << QByteArray("$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHQ$"
                          "iWh06vD8Fy27wf9npn6FXWiCX4K6pW6Ue1Bnzz07Z8A");
        QTest::newRow("truncated") << QByteArray("$argon2id$v=19$m=8,t=1,p=1$");
    }
    // Guards against accepting a stored value that is not an Argon2id hash, such as a password
    // written in plain text by mistake.
    void foreignStoredValues()
    {
        QFETCH(QByteArray, stored);
        const PasswordHasher hasher(PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(!hasher.verify(stored, QStringLiteral("secret1")));
        QVERIFY(hasher.needsRehash(stored));
    }

    // Guards against the program hashing with the test cost: real hashes must carry libsodium's
    // interactive limits (64 MiB, 2 passes), and a cheap hash must be marked for rehashing.
    void interactiveCostIsTheRealOne()
    {
        const PasswordHasher real;
        const QByteArray stored = real.hash(QStringLiteral("secret1"));
        QVERIFY2(stored.contains("$m=65536,t=2,"), stored.constData());
        QVERIFY(!real.needsRehash(stored));
        const PasswordHasher cheap(PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(real.needsRehash(cheap.hash(QStringLiteral("secret1"))));
        QVERIFY(real.verify(cheap.hash(QStringLiteral("secret1")), QStringLiteral("secret1")));
    }
};

QTEST_GUILESS_MAIN(TstPasswordHasher)
#include "tst_passwordhasher.moc"
