#include <gtest/gtest.h>

#include "db/ConnectionString.h"
#include "db/Error.h"

using namespace svod;
using namespace svod::db;

TEST(ConnectionString, SqliteForms) {
    auto target = parseConnectionString(QStringLiteral("sqlite:/tmp/a b/svod.db"));
    EXPECT_EQ(target.backend, Backend::SQLite);
    EXPECT_EQ(target.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(target.databaseName, QStringLiteral("/tmp/a b/svod.db"));
    target = parseConnectionString(QStringLiteral("/data/central.sqlite"));
    EXPECT_EQ(target.backend, Backend::SQLite);
    EXPECT_EQ(target.databaseName, QStringLiteral("/data/central.sqlite"));
}

TEST(ConnectionString, PostgresUriAndKeywords) {
    auto target = parseConnectionString(
        QStringLiteral("postgresql://ivanov:p%40ss@db.local:5433/svod?sslmode=disable"));
    EXPECT_EQ(target.backend, Backend::PostgreSQL);
    EXPECT_EQ(target.host, QStringLiteral("db.local"));
    EXPECT_EQ(target.port, 5433);
    EXPECT_EQ(target.user, QStringLiteral("ivanov"));
    EXPECT_EQ(target.password, QStringLiteral("p@ss"));
    EXPECT_EQ(target.databaseName, QStringLiteral("svod"));
    EXPECT_TRUE(target.options.contains(QStringLiteral("sslmode=disable")));

    target = parseConnectionString(
        QStringLiteral("host=127.0.0.1 port=5432 dbname=svod user=u password='a b\\'c'"));
    EXPECT_EQ(target.backend, Backend::PostgreSQL);
    EXPECT_EQ(target.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(target.port, 5432);
    EXPECT_EQ(target.databaseName, QStringLiteral("svod"));
    EXPECT_EQ(target.password, QStringLiteral("a b'c"));
}

TEST(ConnectionString, OdbcPassesThrough) {
    const QString odbc = QStringLiteral("Driver={FreeTDS};Server=srv;Port=1433;Database=svod;UID=sa;PWD=x");
    const auto target = parseConnectionString(odbc);
    EXPECT_EQ(target.backend, Backend::SqlServer);
    EXPECT_EQ(target.driver, QStringLiteral("QODBC"));
    EXPECT_EQ(target.databaseName, odbc);
}

TEST(ConnectionString, TypicalAdoStringsBecomeFreeTdsOdbc) {
    // The form a pr_vt.ini of the Windows program carries.
    auto target = parseConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=svod;Password=Secret1;"
                       "Initial Catalog=MSFO;Data Source=SRV-BUH"));
    EXPECT_EQ(target.backend, Backend::SqlServer);
    EXPECT_EQ(target.databaseName,
              QStringLiteral("Driver={FreeTDS};Server=SRV-BUH;Database=MSFO;UID=svod;PWD=Secret1;"
                             "TDS_Version=7.4;ClientCharset=UTF-8"));
    EXPECT_TRUE(target.warnings.isEmpty());

    target = parseConnectionString(QStringLiteral(
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=MSFO;Data Source=srv,1444;Mode=Read"));
    EXPECT_EQ(target.databaseName,
              QStringLiteral("Driver={FreeTDS};Server=srv;Port=1444;Database=MSFO;"
                             "Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8"));
    ASSERT_EQ(target.warnings.size(), 1);
    EXPECT_TRUE(target.warnings.front().contains(QStringLiteral("Mode")));

    // A password with ';' must be braced, or the ODBC string would split there.
    target = parseConnectionString(QStringLiteral(
        "Provider=SQLNCLI11;Data Source=srv\\SQLEXPRESS;Initial Catalog=db;User ID=u;Password=\"a;b\""));
    EXPECT_EQ(target.databaseName,
              QStringLiteral("Driver={FreeTDS};Server=srv\\SQLEXPRESS;Database=db;UID=u;PWD={a;b};"
                             "TDS_Version=7.4;ClientCharset=UTF-8"));
}

TEST(ConnectionString, EmptyAndUnknownFail) {
    EXPECT_THROW(parseConnectionString(QString()), Error);
    EXPECT_THROW(parseConnectionString(QStringLiteral("nonsense")), Error);
    EXPECT_THROW(parseConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb")),
                 Error);
}
