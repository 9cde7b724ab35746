/*
 * Turns the command line into a command name, positional arguments, values, repeated values and
 * flags, or into one error message. A table gives each command's shape; parse() walks the
 * arguments once, finds the shape at the command word, sorts what follows by it, then checks the
 * positional count and hands over to checkCommand() for rules between options. The first error
 * ends the run. Values stay plain text: dates, times, offsets and numbers are not examined here.
 * Nothing is reset at the start of parse(), so each object is meant for a single run.
 */
#include "CCliOptions.h"

#include <QCoreApplication>

namespace {

// A command that takes one positional argument or an option in its place.
const int kOneOrNone = -1;

// One row of the command table. The rows are filled by position, so a field added or moved here
// shifts the braces of every row. An option belongs in just one of the three lists, because
// parse() takes the first list that holds it.
struct CommandShape
{
    const char *name;
    // The exact number of positional arguments, or kOneOrNone for none or one.
    int positional;
    // Each of these takes the argument after it as its value, whatever that looks like.
    QStringList valueOptions;
    // These stand alone and take no value.
    QStringList flagOptions;
    // Value options that may be given more than once.
    QStringList repeatedOptions;
};

// The list is built on the first call and lives until the program ends, which keeps the pointers
// given out by shapeOf() valid. A new command needs its row here, any rule between its options in
// checkCommand(), and its lines in commandsUsage(); nothing ties the three together.
const QList<CommandShape> &commands()
{
    static const QList<CommandShape> shapes{
        {"register", 2, {}, {}, {}},
        {"login", 1, {}, {}, {}},
        {"logout", 0, {}, {}, {}},
        {"sync", 0, {}, {}, {}},
        {"add",
         0,
         {"--date", "--time", "--end", "--repeat", "--title", "--content", "--content-file"},
         {"--no-alarms"},
         {"--alarm"}},
        {"edit",
         1,
         {"--date", "--time", "--end", "--repeat", "--title", "--content", "--content-file"},
         {"--no-alarms"},
         {"--alarm"}},
        {"delete", 1, {}, {}, {}},
        {"list", 0, {"--month", "--search"}, {"--all", "--json"}, {}},
        {"show", 1, {}, {}, {}},
        {"agenda", 0, {"--from", "--to"}, {"--json"}, {}},
        {"reminders", 0, {"--from", "--to"}, {"--json"}, {}},
        {"dismiss", 1, {}, {}, {}},
        {"snooze", 1, {"--minutes"}, {}, {}},
        {"trash", 0, {}, {"--json"}, {}},
        {"restore", 1, {}, {}, {}},
        {"purge", kOneOrNone, {}, {"--all"}, {}},
        {"history", 1, {}, {"--json"}, {}},
        {"revert", 2, {}, {}, {}},
        {"backup", 0, {"--out"}, {}, {}},
        {"restore-backup", 1, {}, {}, {}},
        {"compact", 0, {}, {}, {}},
        {"import", 1, {}, {}, {}},
        {"export", 0, {"--month", "--out"}, {"--ics"}, {}},
    };
    return shapes;
}

// Matches the whole name, case included, so "Add" or "rem" finds nothing. Null means unknown
// command, and parse() turns that into its error.
const CommandShape *shapeOf(const QString &command)
{
    for (const CommandShape &shape : commands()) {
        if (command == QLatin1String(shape.name))
            return &shape;
    }
    return nullptr;
}

} // namespace

// Returns false so that parse() and checkCommand() can store the message and leave in one
// statement.
bool CCliOptions::fail(const QString &error)
{
    m_error = error;
    return false;
}

// While shape is null the global options and the command word are expected; once it is set,
// everything is judged by that command. So "--dir D list --json" sets the directory and then a
// flag of list, but "list --dir D" fails as an unknown option for list. True is also returned for
// help and version, with the command possibly absent and unchecked, so a caller looks at those two
// first.
bool CCliOptions::parse(const QStringList &arguments)
{
    const CommandShape *shape = nullptr;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Refers to the list's element, not to position i, so it still names the option after ++i
        // has moved on to the value.
        const QString &arg = arguments.at(i);
        // Help counts after the command too, and skips the checks that would follow. It is not
        // seen where an option takes it as a value: "add --title --help" makes it the title. An
        // error earlier in the line is reported first.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            m_help = true;
            return true;
        }
        // Only before the command; after it "--version" is an unknown option and "-v" a positional
        // argument.
        if (!shape && (arg == QLatin1String("--version") || arg == QLatin1String("-v"))) {
            m_version = true;
            return true;
        }
        if (!shape && (arg == QLatin1String("--dir") || arg == QLatin1String("--server"))) {
            // Only the presence of a next argument is checked. "--dir list" therefore uses "list"
            // as the directory and ends with "No command given."
            if (i + 1 >= arguments.size())
                return fail(QCoreApplication::translate("CCliOptions", "%1 needs a value.").arg(arg));
            (arg == QLatin1String("--dir") ? m_dir : m_server) = arguments.at(++i);
            continue;
        }
        // The first argument that is no global option has to be the command, so a mistyped "--dri"
        // is reported as an unknown command.
        if (!shape) {
            shape = shapeOf(arg);
            if (!shape)
                return fail(QCoreApplication::translate("CCliOptions", "Unknown command: %1").arg(arg));
            m_command = arg;
            continue;
        }
        // Two dashes make an option. A single dash, as in "-5", leaves the argument positional,
        // and a bare "--" is no separator but an unknown option, so a positional argument cannot
        // begin with two dashes.
        if (arg.startsWith(QLatin1String("--"))) {
            if (shape->flagOptions.contains(arg)) {
                m_flags << arg;
            } else if (shape->repeatedOptions.contains(arg)) {
                if (i + 1 >= arguments.size())
                    return fail(QCoreApplication::translate("CCliOptions", "%1 needs a value.").arg(arg));
                // Appending keeps the order given: "--alarm 15m --alarm 1d" leaves 15m, then 1d
                // under "--alarm".
                m_lists[arg].append(arguments.at(++i));
            } else if (shape->valueOptions.contains(arg)) {
                if (i + 1 >= arguments.size())
                    return fail(QCoreApplication::translate("CCliOptions", "%1 needs a value.").arg(arg));
                m_values.insert(arg, arguments.at(++i));
            } else {
                return fail(
                    QCoreApplication::translate("CCliOptions", "Unknown option for %1: %2").arg(m_command, arg));
            }
            continue;
        }
        m_positional << arg;
    }
    // Reached with an empty line, or with global options alone.
    if (!shape)
        return fail(QCoreApplication::translate("CCliOptions", "No command given."));
    // Counted after the loop because options and positional arguments may be mixed: "snooze
    // --minutes 5 12" and "snooze 12 --minutes 5" both leave one. purge passes with none or one,
    // revert only with exactly two.
    if (shape->positional == kOneOrNone ? m_positional.size() > 1 : m_positional.size() != shape->positional)
        return fail(QCoreApplication::translate("CCliOptions", "Wrong number of arguments for %1.").arg(m_command));
    return checkCommand();
}

// Holds the rules the table cannot express. It runs once every argument is sorted, and the first
// broken rule gives the message. Rules that name no command still reach only add and edit, the two
// whose rows have the content and alarm options.
bool CCliOptions::checkCommand()
{
    if (has(QStringLiteral("--content")) && has(QStringLiteral("--content-file")))
        return fail(QCoreApplication::translate("CCliOptions", "Give --content or --content-file, not both."));
    if (m_command == QLatin1String("add") && (!has(QStringLiteral("--date")) || !has(QStringLiteral("--title"))))
        return fail(QCoreApplication::translate("CCliOptions", "add needs --date and --title."));
    // A title of blanks alone is refused as well. This holds for add only; an empty title given to
    // edit passes here.
    if (m_command == QLatin1String("add") && value(QStringLiteral("--title")).trimmed().isEmpty())
        return fail(QCoreApplication::translate("CCliOptions", "The title is empty."));
    // reminders has the same two options but no such rule, as its range may be left out.
    if (m_command == QLatin1String("agenda") && (!has(QStringLiteral("--from")) || !has(QStringLiteral("--to"))))
        return fail(QCoreApplication::translate("CCliOptions", "agenda needs --from and --to."));
    // True when both sides agree, which are the two wrong cases: no id and no --all (true ==
    // true), or an id together with --all (false == false). An id alone gives false == true and
    // --all alone true == false, and both pass.
    if (m_command == QLatin1String("purge") && m_positional.isEmpty() == !has(QStringLiteral("--all")))
        return fail(QCoreApplication::translate("CCliOptions", "purge needs LOCAL_ID or --all."));
    // Looks at the text rather than at has(), so an --out given with an empty value is refused
    // too.
    if (m_command == QLatin1String("backup") && value(QStringLiteral("--out")).isEmpty())
        return fail(QCoreApplication::translate("CCliOptions", "backup needs --out FILE."));
    if (m_command == QLatin1String("export") && !has(QStringLiteral("--ics")))
        return fail(QCoreApplication::translate("CCliOptions", "export needs --ics (the only format there is)."));
    if (has(QStringLiteral("--alarm")) && has(QStringLiteral("--no-alarms")))
        return fail(QCoreApplication::translate("CCliOptions", "Give --alarm or --no-alarms, not both."));
    return true;
}

// Adds the line on help and version to the command text, which commandsUsage() also gives without
// it.
QString CCliOptions::usage()
{
    return commandsUsage()
           + QCoreApplication::translate("CCliOptions", "--help prints this text, --version the version.\n");
}

QString CCliOptions::commandsUsage()
{
    // The adjacent literals join into one source string, which is also the key for its
    // translation: changing a single word or space here leaves the whole text untranslated until
    // the translation is updated. Limits it mentions, such as the 4 weeks for alarms, are not
    // enforced by parse().
    return QCoreApplication::translate(
        "CCliOptions", "Usage: mirelo-cli [--dir DIR] [--server URL] COMMAND [ARGS]\n"
                       "\n"
                       "Works on the local store public.mirelo in DIR (default: the current directory) with the\n"
                       "same settings file as the window. URL overrides \"Server Remote Url\" for this run.\n"
                       "Passwords come from the environment variable MIRELO_PASSWORD, never from an argument.\n"
                       "\n"
                       "Accounts:\n"
                       "  register NAME EMAIL   create an account on the server and make it current\n"
                       "  login NAME            log in (offline too, when this store knows the account)\n"
                       "  logout                forget the current account of DIR\n"
                       "Later commands use the current account, logging in again with MIRELO_PASSWORD or the\n"
                       "password remembered by the window.\n"
                       "\n"
                       "Synchronisation:\n"
                       "  sync                  send everything unsent, then run one full pass; prints\n"
                       "                        \"sync: R received, S sent, D removed, C conflicts\"\n"
                       "\n"
                       "Notes (each prints the local id it acted on; a change that could not be sent stays\n"
                       "unsent with a warning and is sent by a later sync):\n"
                       "  add --date YYYY-MM-DD [--time HH:MM] [--end HH:MM] [--repeat RULE] --title TITLE\n"
                       "      [--content TEXT | --content-file FILE]\n"
                       "                        --time makes a schedule instead of a note, --end gives it an\n"
                       "                        end that day; RULE repeats it, as an RRULE value such as\n"
                       "                        FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10 or, by the lunar calendar,\n"
                       "                        RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15\n"
                       "  edit LOCAL_ID [--title TITLE] [--date YYYY-MM-DD] [--time HH:MM] [--end HH:MM]\n"
                       "                [--repeat RULE|none] [--content TEXT | --content-file FILE]\n"
                       "  delete LOCAL_ID\n"
                       "  add and edit also take --alarm OFFSET (repeatable; 15m, 2h, 1d, 0m: before the start,\n"
                       "                        at most 4 weeks) and --no-alarms; a new schedule without either\n"
                       "                        gets the default alarm of the settings, and edit --alarm\n"
                       "                        replaces the note's alarms\n"
                       "\n"
                       "Reading:\n"
                       "  list [--month YYYY-MM] [--search TEXT] [--all] [--json]\n"
                       "                        the current month by default; --all lists every note of the\n"
                       "                        account, hidden ones included; --json prints one array of\n"
                       "                        objects with local_id, server_id, title, set_at, type, state, md5\n"
                       "                        (also rrule, empty when none, and end)\n"
                       "  show LOCAL_ID         print the content as stored\n"
                       "  agenda --from YYYY-MM-DD --to YYYY-MM-DD [--json]\n"
                       "                        every occurrence in the range (inclusive), repetitions\n"
                       "                        included, sorted by start; one line each, or with --json one\n"
                       "                        array of objects with local_id, title, type, start, end and\n"
                       "                        recurring\n"
                       "  reminders [--from \"YYYY-MM-DD HH:MM\"] [--to \"YYYY-MM-DD HH:MM\"] [--json]\n"
                       "                        the alarm instants in the range (now to a week later by\n"
                       "                        default), sorted; --json prints one array of objects with\n"
                       "                        local_id, title, at, start and state (due, snoozed, dismissed)\n"
                       "  dismiss LOCAL_ID      dismiss the note's reminders up to now (sent like an edit)\n"
                       "  snooze LOCAL_ID [--minutes N]\n"
                       "                        silence them for N minutes (default 10, at most 4 weeks)\n"
                       "\n"
                       "Trash and history (deleted notes stay in the trash for 30 days, \"Trash Days\"):\n"
                       "  trash [--json]        the trashed notes: local_id, title, set_at, deleted_at and\n"
                       "                        origin (\"here\", or \"remote\" when another device deleted it)\n"
                       "  restore LOCAL_ID      bring a trashed note back (sent to the server again); prints\n"
                       "                        its local id\n"
                       "  purge LOCAL_ID | --all  delete a trashed note, or the whole trash, for good\n"
                       "  history LOCAL_ID [--json]  the note's earlier versions: revision, saved_at, origin\n"
                       "                        (\"here\", \"remote\" or \"conflict\"), title, md5\n"
                       "  revert LOCAL_ID REVISION  save that version as the current text (sent as any edit)\n"
                       "\n"
                       "Backups:\n"
                       "  backup --out FILE     a consistent copy of the whole store, also while the window runs\n"
                       "  restore-backup FILE   replace the store with a checked backup (refuses a damaged\n"
                       "                        file or one written by a newer version)\n"
                       "  compact               rewrite the store without its free space, in the current page\n"
                       "                        size (an older store shrinks); not while a window has it open\n"
                       "Calendar files (iCalendar, RFC 5545):\n"
                       "  import FILE.ics       add the file's events, journals and to-dos as notes, or update\n"
                       "                        the ones an earlier import made; prints \"import: A added,\n"
                       "                        U updated, S skipped\" and each skipped component on standard\n"
                       "                        error; the next sync sends them\n"
                       "  export --ics [--month YYYY-MM] [--out FILE]\n"
                       "                        every note of the account, or of one month, to FILE or to\n"
                       "                        standard output\n"
                       "\n"
                       "Exit codes: 0 done, 1 usage error, 2 failure (no account, wrong password, server\n"
                       "refused, store error, a file that cannot be read).\n");
}
