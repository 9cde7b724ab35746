/*
 * Turns the command line, and a settings file it may name, into checked values in the members of
 * CServerOptions. parse calls parseArguments, which reads the command line, has readConfigFile
 * rewrite the file's lines as --name=value arguments and parses both together, so the same checks
 * serve both sources. m_fromFile remembers the line behind each argument; after an error, parse
 * uses it to find the line at fault by parsing again on separate objects. Members are filled while
 * the checks run, so after Error they can be a mix of new values and defaults.
 */
#include "CServerOptions.h"

#include "CServerConfigFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <limits>

namespace {
constexpr qint64 kMinBodyBytes = 4096;
// 2^30 MiB are 2^50 bytes, so a quota within this bound still fits a qint64 when counted in bytes.
constexpr qint64 kMaxQuotaMb = 1024LL * 1024 * 1024;

// Settings that add up when given again; any other may be set once in the file.
bool isRepeatable(const QString &name)
{
    // The name has to match the option declared in parseArguments; if they drift apart, a second
    // proxy line in the file is refused as a duplicate.
    return name == QLatin1String("trusted-proxy");
}

// A whole-number setting: its option, where its value goes and the values it takes. The error
// names the option as label and, when given, the values it takes ("Invalid --threads (1 to 256): 0").
struct NumberSetting
{
    // Held by reference, so the option must outlive the setting. In parseArguments both are locals
    // of the same call.
    const QCommandLineOption &option;
    std::function<void(qint64)> store;
    qint64 minimum;
    qint64 maximum;
    QString label;
    QString range;
};

// A count kept in an int, named and bounded as most settings are.
NumberSetting counted(const QCommandLineOption &option, int *value, int minimum, int maximum)
{
    // The lambda keeps the pointer, not the value: the target must still exist when readNumber
    // calls store. The range text is built from the same bounds that are checked, so the message
    // cannot disagree with the check.
    return {option,
            [value](qint64 number) { *value = int(number); },
            minimum,
            maximum,
            QStringLiteral("--") + option.names().constFirst(),
            QStringLiteral("%1 to %2").arg(minimum).arg(maximum)};
}

// An option taking a number, whose description shows the default as %1.
QCommandLineOption numberOption(const QString &name, const QString &description, const QString &valueName,
                                qint64 defaultValue)
{
    // The default is also given to the parser as text. parser.value() therefore returns it when
    // the option is absent, and defaults pass through the same range check as given values.
    return {name, description.arg(defaultValue), valueName, QString::number(defaultValue)};
}

// Converts and checks one setting, and stores it only when valid, so a refused number leaves its
// member as it was.
bool readNumber(const QCommandLineParser &parser, const NumberSetting &setting, QString *error)
{
    const QString text = parser.value(setting.option);
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // The range is tested on the 64-bit number, before store narrows it to int. For --threads,
    // 4294967297 is refused here; narrowed first, it would have become 1. Text that is no number,
    // or too large for 64 bits, clears ok and is refused as well.
    if (!ok || number < setting.minimum || number > setting.maximum) {
        *error = setting.range.isEmpty()
                     ? QStringLiteral("Invalid %1: %2").arg(setting.label, text)
                     : QStringLiteral("Invalid %1 (%2): %3").arg(setting.label, setting.range, text);
        return false;
    }
    setting.store(number);
    return true;
}

// Ignores case and gives one spelling for each answer. An empty result means the text was neither,
// which the caller reports as an error: "YES" becomes "true", "on" becomes empty.
QString valueFlag(const QString &value)
{
    const QString lower = value.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1"))
        return QStringLiteral("true");
    if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("0"))
        return QStringLiteral("false");
    return {};
}
} // namespace

QString CServerOptions::defaultDatabasePath()
{
    // Qt builds this folder from the organisation and application names, so these must be set
    // before the path is asked for, or it points elsewhere.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("mirelo-server.sqlite"));
}

// Runs the real parse and, when that fails with settings taken from a file, looks for the line to
// blame. The second part changes only errorText, never the outcome.
CServerOptions::Outcome CServerOptions::parse(const QStringList &arguments)
{
    const Outcome outcome = parseArguments(arguments, ConfigFile::Read);
    // Nothing collected from a file means the message can stand as it is. A file refused at a
    // later line still leaves its earlier settings in m_fromFile, and these are probed too.
    if (outcome != Outcome::Error || m_fromFile.isEmpty())
        return outcome;
    // Names the file's line when a value from it is what failed: the settings are taken again,
    // one more line of the file at a time, and the first that fails is the one.
    QStringList probeArguments = arguments.mid(0, 1);
    // Round i tries the command line with the first i file settings, so the bound is inclusive. If
    // the second setting is bad, rounds 0 and 1 pass, round 2 fails and entry 1 gives the place. A
    // failure in round 0 is the command line's own and keeps its message; if no round fails, the
    // message from reading the file stays.
    for (qsizetype i = 0; i <= m_fromFile.size(); ++i) {
        CServerOptions probe;
        // A fresh object keeps the trial values out of this one. Ignore accepts --config without
        // opening the file; reading it here would bring in all its lines at once and hide which
        // one fails.
        if (probe.parseArguments(probeArguments + arguments.mid(1), ConfigFile::Ignore) == Outcome::Error) {
            if (i > 0)
                errorText = m_fromFile.at(i - 1).where + probe.errorText;
            break;
        }
        if (i < m_fromFile.size())
            probeArguments << m_fromFile.at(i).argument;
    }
    return outcome;
}

// Checks names, repeats and switches, and collects the accepted lines in m_fromFile as
// command-line arguments. Values such as numbers are not checked here; that happens after the
// second parse in parseArguments. Returns Run when the caller may go on.
CServerOptions::Outcome CServerOptions::readConfigFile(const QString &path, const QList<QCommandLineOption> &settings,
                                                       const QCommandLineParser &commandLine)
{
    CServerConfigFile file;
    if (!file.read(path)) {
        errorText = file.errorText();
        return Outcome::Error;
    }
    // Set as soon as the file could be read, so it also holds the path when a line below is
    // refused.
    configPath = path;
    QHash<QString, int> firstLine;
    for (const CServerConfigFile::Entry &entry : file.entries()) {
        const auto setting = std::find_if(settings.cbegin(), settings.cend(), [&](const QCommandLineOption &option) {
            return option.names().contains(entry.name);
        });
        // Only names in the settings list are known here. The options for config, check-config and
        // backup are left out of it, so a file can neither name another file nor ask for a backup.
        if (setting == settings.cend()) {
            errorText = QStringLiteral("%1unknown setting \"%2\" (the names are those of the long options, "
                                       "see mirelo-server --help)")
                            .arg(file.where(entry), entry.name);
            return Outcome::Error;
        }
        // Tested before the command line is looked at, so a setting given twice in the file is an
        // error even where the command line overrides it.
        if (firstLine.contains(entry.name) && !isRepeatable(entry.name)) {
            errorText = QStringLiteral("%1\"%2\" is set again (first on line %3)")
                            .arg(file.where(entry), entry.name)
                            .arg(firstLine.value(entry.name));
            return Outcome::Error;
        }
        firstLine.insert(entry.name, entry.line);
        // The command line wins, also over every line of a repeatable setting.
        if (commandLine.isSet(entry.name))
            continue;
        // Name and value form one argument, so a value that starts with a dash is not taken for
        // another option. Both go into a single arg() call, which leaves a "%1" inside the value
        // alone.
        QString argument = QStringLiteral("--%1=%2").arg(entry.name, entry.value);
        // An option without a value name is a switch, which the command line can only turn on. A
        // "true" therefore becomes the bare option, and a "false" adds no argument.
        if (setting->valueName().isEmpty()) {
            const QString flag = valueFlag(entry.value);
            if (flag.isEmpty()) {
                errorText =
                    QStringLiteral("%1\"%2\" takes true or false: %3").arg(file.where(entry), entry.name, entry.value);
                return Outcome::Error;
            }
            if (flag == QLatin1String("false"))
                continue;
            argument = QStringLiteral("--%1").arg(entry.name);
        }
        // The place is stored beside the argument because the merged command line no longer shows
        // where a value came from.
        m_fromFile.append({argument, file.where(entry)});
    }
    return Outcome::Run;
}

// Declares the options, parses, and fills the members in a fixed order: help and version, stray
// arguments, the settings file, then the values. The current host, port and limits serve as the
// defaults, so parsing again on a used object would start from its earlier values; parse takes a
// new object for each probe for that reason too.
CServerOptions::Outcome CServerOptions::parseArguments(const QStringList &arguments, ConfigFile configFile)
{
    // Settings of an earlier call must not be blamed for an error in this one.
    m_fromFile.clear();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Mirelo web service: accounts and note synchronisation for the Mirelo client.\n"
                       "Remote calls are POSTed to /remote/<action>; the version description file\n"
                       "given with --pad is served at /pad_mirelo.xml."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), host);
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (default 8660; 0 picks a free port)."),
                                        QStringLiteral("port"), QString::number(port));
    // Has no parser default; isSet() below decides instead. That way a --db given with an empty
    // value is refused and does not quietly become the default path.
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, created when missing (default %1), or a PostgreSQL database as\n"
                       "postgresql://user@host[:port]/dbname.")
            .arg(defaultDatabasePath()),
        QStringLiteral("path|address"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("db-password-file"),
        QStringLiteral("File holding the PostgreSQL password (else MIRELO_DB_PASSWORD from the environment)."),
        QStringLiteral("path"));
    const QCommandLineOption quotaOption = numberOption(
        QStringLiteral("quota-mb"), QStringLiteral("Note storage per account in MiB, 0 for no limit (default %1)."),
        QStringLiteral("MiB"), quotaMb);
    const QCommandLineOption sessionsOption = numberOption(
        QStringLiteral("max-sessions"),
        QStringLiteral("Live logins per account; a new one ends the oldest (default %1, 0 for no limit)."),
        QStringLiteral("count"), maxSessions);
    const QCommandLineOption padOption(QStringLiteral("pad"),
                                       QStringLiteral("Version description file served at /pad_mirelo.xml."),
                                       QStringLiteral("path"));
    const QCommandLineOption maxBodyOption = numberOption(
        QStringLiteral("max-body"), QStringLiteral("Largest accepted request body in bytes (default %1)."),
        QStringLiteral("bytes"), maxBodyBytes);
    const QCommandLineOption threadsOption = numberOption(
        QStringLiteral("threads"), QStringLiteral("Worker threads (default %1)."), QStringLiteral("count"), threads);
    const QCommandLineOption headerTimeoutOption = numberOption(
        QStringLiteral("header-timeout"),
        QStringLiteral("Seconds a client has to send a request's headers (default %1)."), QStringLiteral("seconds"),
        headerTimeoutSec);
    const QCommandLineOption requestTimeoutOption = numberOption(
        QStringLiteral("request-timeout"),
        QStringLiteral("Seconds to receive a whole request and send its answer (default %1)."),
        QStringLiteral("seconds"), requestTimeoutSec);
    const QCommandLineOption proxyOption(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("Address of a reverse proxy whose X-Real-IP header names the client (repeatable)."),
        QStringLiteral("address"));
    const QCommandLineOption connectionsOption = numberOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Open connections in all; more are answered 503 (default %1)."), QStringLiteral("count"),
        maxConnections);
    const QCommandLineOption perAddressOption = numberOption(
        QStringLiteral("max-connections-per-address"),
        QStringLiteral("Open connections per client address, or its requests in flight behind a trusted proxy\n"
                       "(default %1)."),
        QStringLiteral("count"), maxConnectionsPerAddress);
    const QCommandLineOption bodyBudgetOption = numberOption(
        QStringLiteral("body-budget-mb"),
        QStringLiteral("Memory for large request bodies in flight, in MiB; past it they are answered 503\n"
                       "(default %1)."),
        QStringLiteral("MiB"), bodyBudgetMb);
    const QCommandLineOption hashMemoryOption = numberOption(
        QStringLiteral("hash-memory-mb"),
        QStringLiteral("Memory for password hashes at once, in MiB (64 each); logins past it are answered\n"
                       "\"busy\" (default %1)."),
        QStringLiteral("MiB"), hashMemoryMb);
    const QCommandLineOption registrationsOption = numberOption(
        QStringLiteral("registrations-per-hour"),
        QStringLiteral("New accounts per client address and hour, 0 for no limit (default %1)."),
        QStringLiteral("count"), registrationsPerHour);
    // Every setting can also be given in the file named by --config; options that ask for an action stay out.
    const QList<QCommandLineOption> settings = {
        hostOption,           portOption,         dbOption,          passwordFileOption, padOption,
        maxBodyOption,        quotaOption,        sessionsOption,    threadsOption,      headerTimeoutOption,
        requestTimeoutOption, proxyOption,        connectionsOption, perAddressOption,   bodyBudgetOption,
        hashMemoryOption,     registrationsOption};
    // The same list goes to the parser and to readConfigFile, so an option added to it works in
    // both places. One declared but left out of the list would be unknown to both.
    parser.addOptions(settings);
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Settings file: one \"name = value\" a line, named like the options above; options "
                       "given on the command line win."),
        QStringLiteral("file"));
    const QCommandLineOption checkConfigOption(
        QStringLiteral("check-config"),
        QStringLiteral("Check the settings (with --config, the file too), report what is wrong and exit: "
                       "0 when they are valid."));
    parser.addOptions({configOption, checkConfigOption});
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QStringLiteral("Write a consistent copy of the SQLite database to <file> (also while another instance serves "
                       "it) and exit. For PostgreSQL use pg_dump."),
        QStringLiteral("file"));
    parser.addOption(backupOption);

    // Taken once all options are declared and before parsing, so that the caller has the text with
    // every outcome, Error included.
    helpText = parser.helpText();
    // parse() reports a problem through its result, where process() would print it and end the
    // program. The probes in parse depend on getting control back.
    if (!parser.parse(arguments)) {
        errorText = parser.errorText();
        return Outcome::Error;
    }
    // Help and version are answered before values are checked, so --help works beside --port=abc.
    // An unknown option still fails first, in the parse above.
    if (parser.isSet(helpOption))
        return Outcome::Help;
    if (parser.isSet(versionOption))
        return Outcome::Version;
    if (!parser.positionalArguments().isEmpty()) {
        errorText = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return Outcome::Error;
    }
    // The first parse serves to find --config and to show readConfigFile which settings the
    // command line has already given.
    if (configFile == ConfigFile::Read && parser.isSet(configOption)) {
        if (readConfigFile(parser.value(configOption), settings, parser) == Outcome::Error)
            return Outcome::Error;
        // The file's settings go before the command line's, so that the command line wins.
        QStringList merged = arguments.mid(0, 1);
        // The program name stays in front because the parser skips the first argument. With
        // "threads = 8" in the file and --port=9000 given, the list is program name, --threads=8,
        // --port=9000.
        for (const FileArgument &fromFile : std::as_const(m_fromFile))
            merged << fromFile.argument;
        // Replaces the results of the first parse, so everything read from the parser below sees
        // both sources.
        if (!parser.parse(merged + arguments.mid(1))) {
            errorText = parser.errorText();
            return Outcome::Error;
        }
    }

    // Trimmed first, so a host made of blanks counts as empty.
    host = parser.value(hostOption).trimmed();
    if (host.isEmpty()) {
        errorText = QStringLiteral("The host must not be empty.");
        return Outcome::Error;
    }
    // Checked in this order, and the first bad entry gives the message. An entry without a range
    // text reports only label and value, as in "Invalid port: 70000". The hash memory starts at 64
    // because a single password hash takes 64 MiB; less would leave no room for even one.
    const NumberSetting numbers[] = {
        {portOption, [this](qint64 number) { port = int(number); }, 0, 65535, QStringLiteral("port"), QString()},
        {maxBodyOption, [this](qint64 number) { maxBodyBytes = number; }, kMinBodyBytes,
         std::numeric_limits<qint64>::max(), QStringLiteral("--max-body"),
         QStringLiteral("at least %1 bytes").arg(kMinBodyBytes)},
        {quotaOption, [this](qint64 number) { quotaMb = number; }, 0, kMaxQuotaMb, QStringLiteral("--quota-mb"),
         QStringLiteral("0 to %1").arg(kMaxQuotaMb)},
        {sessionsOption, [this](qint64 number) { maxSessions = int(number); }, 0, std::numeric_limits<int>::max(),
         QStringLiteral("--max-sessions"), QString()},
        counted(threadsOption, &threads, 1, 256),
        counted(headerTimeoutOption, &headerTimeoutSec, 1, 3600),
        counted(requestTimeoutOption, &requestTimeoutSec, 1, 24 * 3600),
        counted(connectionsOption, &maxConnections, 1, 1000000),
        counted(perAddressOption, &maxConnectionsPerAddress, 1, 1000000),
        counted(bodyBudgetOption, &bodyBudgetMb, 1, 1024 * 1024),
        counted(hashMemoryOption, &hashMemoryMb, 64, 1024 * 1024),
        counted(registrationsOption, &registrationsPerHour, 0, 1000000)};
    // Entries before a failing one have already been stored by then.
    for (const NumberSetting &number : numbers) {
        if (!readNumber(parser, number, &errorText))
            return Outcome::Error;
    }
    // Takes every occurrence in the order given. Since readConfigFile skips the file's lines when
    // the command line names a proxy, the two lists never mix.
    trustedProxies = parser.values(proxyOption);
    // A backup has no outcome of its own: parse still returns Run, and the caller has to look at
    // backupPath before it starts serving.
    backupPath = parser.value(backupOption);
    databasePath = parser.isSet(dbOption) ? parser.value(dbOption) : defaultDatabasePath();
    if (databasePath.isEmpty()) {
        errorText = QStringLiteral("The database path must not be empty.");
        return Outcome::Error;
    }
    // A password file, whether named on the command line or in the settings file, takes the place
    // of the environment variable, which is then not read at all.
    if (parser.isSet(passwordFileOption)) {
        QFile file(parser.value(passwordFileOption));
        // A file that cannot be opened is an error, not a reason to fall back on the environment.
        if (!file.open(QIODevice::ReadOnly)) {
            errorText = QStringLiteral("Cannot read the password file %1.").arg(file.fileName());
            return Outcome::Error;
        }
        // The first line; a trailing line break is not part of the password.
        databasePassword = QString::fromUtf8(file.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    } else {
        // An unset variable gives an empty password and no error here.
        databasePassword = qEnvironmentVariable("MIRELO_DB_PASSWORD");
    }
    padPath = parser.value(padOption);
    // Reached only after each check above has passed, the password file included. Neither the
    // database nor the file named by --pad has been opened, so CheckConfig says nothing about
    // them.
    return parser.isSet(checkConfigOption) ? Outcome::CheckConfig : Outcome::Run;
}
