<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CAccountSession</name>
    <message>
        <source>Login on server...</source>
        <translation>正在登录服务器...</translation>
    </message>
    <message>
        <source>Logining...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <source>The server&apos;s answer to the login could not be read: %1</source>
        <translation>无法读取服务器对登录的应答：%1</translation>
    </message>
</context>
<context>
    <name>CAgendaView</name>
    <message>
        <source>Agenda</source>
        <translation>日程</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>All day</source>
        <translation>全天</translation>
    </message>
    <message>
        <source>%1, with a reminder</source>
        <translation>%1，有提醒</translation>
    </message>
</context>
<context>
    <name>CAlarmListEdit</name>
    <message>
        <source>minutes before</source>
        <translation>分钟前</translation>
    </message>
    <message>
        <source>hours before</source>
        <translation>小时前</translation>
    </message>
    <message>
        <source>days before</source>
        <translation>天前</translation>
    </message>
    <message>
        <source>Add alarm</source>
        <translation>添加提醒</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>At start</source>
        <translation>开始时</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) before</source>
        <translation>
            <numerusform>提前 %n 天</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s) before</source>
        <translation>
            <numerusform>提前 %n 小时</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s) before</source>
        <translation>
            <numerusform>提前 %n 分钟</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CArrowWidget</name>
    <message>
        <source>Previous Month</source>
        <translation>上个月</translation>
    </message>
    <message>
        <source>Next Month</source>
        <translation>下个月</translation>
    </message>
</context>
<context>
    <name>CBatchContents</name>
    <message>
        <source>The server&apos;s answer with several notes&apos; contents is unreadable at byte %1.</source>
        <translation>服务器返回的多条笔记内容无法读取（第 %1 字节处）。</translation>
    </message>
</context>
<context>
    <name>CCliOptions</name>
    <message>
        <source>%1 needs a value.</source>
        <translation>%1 需要一个值。</translation>
    </message>
    <message>
        <source>Unknown command: %1</source>
        <translation>未知命令：%1</translation>
    </message>
    <message>
        <source>Unknown option for %1: %2</source>
        <translation>%1 的未知选项：%2</translation>
    </message>
    <message>
        <source>No command given.</source>
        <translation>未给出命令。</translation>
    </message>
    <message>
        <source>Wrong number of arguments for %1.</source>
        <translation>%1 的参数个数不对。</translation>
    </message>
    <message>
        <source>Give --content or --content-file, not both.</source>
        <translation>请给出 --content 或 --content-file，不能同时给出。</translation>
    </message>
    <message>
        <source>add needs --date and --title.</source>
        <translation>add 需要 --date 和 --title。</translation>
    </message>
    <message>
        <source>The title is empty.</source>
        <translation>标题为空。</translation>
    </message>
    <message>
        <source>export needs --ics (the only format there is).</source>
        <translation>export 需要 --ics（目前只有这一种格式）。</translation>
    </message>
    <message>
        <source>--help prints this text, --version the version.
</source>
        <translation>--help 显示本说明，--version 显示版本。
</translation>
    </message>
    <message>
        <source>purge needs LOCAL_ID or --all.</source>
        <translation>purge 需要 LOCAL_ID 或 --all。</translation>
    </message>
    <message>
        <source>backup needs --out FILE.</source>
        <translation>backup 需要 --out FILE。</translation>
    </message>
    <message>
        <source>agenda needs --from and --to.</source>
        <translation>agenda 需要 --from 和 --to。</translation>
    </message>
    <message>
        <source>Give --alarm or --no-alarms, not both.</source>
        <translation>请给出 --alarm 或 --no-alarms，不能同时给出。</translation>
    </message>
    <message>
        <source>Usage: mirelo-cli [--dir DIR] [--server URL] COMMAND [ARGS]

Works on the local store public.mirelo in DIR (default: the current directory) with the
same settings file as the window. URL overrides &quot;Server Remote Url&quot; for this run.
Passwords come from the environment variable MIRELO_PASSWORD, never from an argument.

Accounts:
  register NAME EMAIL   create an account on the server and make it current
  login NAME            log in (offline too, when this store knows the account)
  logout                forget the current account of DIR
Later commands use the current account, logging in again with MIRELO_PASSWORD or the
password remembered by the window.

Synchronisation:
  sync                  send everything unsent, then run one full pass; prints
                        &quot;sync: R received, S sent, D removed, C conflicts&quot;

Notes (each prints the local id it acted on; a change that could not be sent stays
unsent with a warning and is sent by a later sync):
  add --date YYYY-MM-DD [--time HH:MM] [--end HH:MM] [--repeat RULE] --title TITLE
      [--content TEXT | --content-file FILE]
                        --time makes a schedule instead of a note, --end gives it an
                        end that day; RULE repeats it, as an RRULE value such as
                        FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10 or, by the lunar calendar,
                        RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15
  edit LOCAL_ID [--title TITLE] [--date YYYY-MM-DD] [--time HH:MM] [--end HH:MM]
                [--repeat RULE|none] [--content TEXT | --content-file FILE]
  delete LOCAL_ID
  add and edit also take --alarm OFFSET (repeatable; 15m, 2h, 1d, 0m: before the start,
                        at most 4 weeks) and --no-alarms; a new schedule without either
                        gets the default alarm of the settings, and edit --alarm
                        replaces the note&apos;s alarms

Reading:
  list [--month YYYY-MM] [--search TEXT] [--all] [--json]
                        the current month by default; --all lists every note of the
                        account, hidden ones included; --json prints one array of
                        objects with local_id, server_id, title, set_at, type, state, md5
                        (also rrule, empty when none, and end)
  show LOCAL_ID         print the content as stored
  agenda --from YYYY-MM-DD --to YYYY-MM-DD [--json]
                        every occurrence in the range (inclusive), repetitions
                        included, sorted by start; one line each, or with --json one
                        array of objects with local_id, title, type, start, end and
                        recurring
  reminders [--from &quot;YYYY-MM-DD HH:MM&quot;] [--to &quot;YYYY-MM-DD HH:MM&quot;] [--json]
                        the alarm instants in the range (now to a week later by
                        default), sorted; --json prints one array of objects with
                        local_id, title, at, start and state (due, snoozed, dismissed)
  dismiss LOCAL_ID      dismiss the note&apos;s reminders up to now (sent like an edit)
  snooze LOCAL_ID [--minutes N]
                        silence them for N minutes (default 10, at most 4 weeks)

Trash and history (deleted notes stay in the trash for 30 days, &quot;Trash Days&quot;):
  trash [--json]        the trashed notes: local_id, title, set_at, deleted_at and
                        origin (&quot;here&quot;, or &quot;remote&quot; when another device deleted it)
  restore LOCAL_ID      bring a trashed note back (sent to the server again); prints
                        its local id
  purge LOCAL_ID | --all  delete a trashed note, or the whole trash, for good
  history LOCAL_ID [--json]  the note&apos;s earlier versions: revision, saved_at, origin
                        (&quot;here&quot;, &quot;remote&quot; or &quot;conflict&quot;), title, md5
  revert LOCAL_ID REVISION  save that version as the current text (sent as any edit)

Backups:
  backup --out FILE     a consistent copy of the whole store, also while the window runs
  restore-backup FILE   replace the store with a checked backup (refuses a damaged
                        file or one written by a newer version)
  compact               rewrite the store without its free space, in the current page
                        size (an older store shrinks); not while a window has it open
Calendar files (iCalendar, RFC 5545):
  import FILE.ics       add the file&apos;s events, journals and to-dos as notes, or update
                        the ones an earlier import made; prints &quot;import: A added,
                        U updated, S skipped&quot; and each skipped component on standard
                        error; the next sync sends them
  export --ics [--month YYYY-MM] [--out FILE]
                        every note of the account, or of one month, to FILE or to
                        standard output

Exit codes: 0 done, 1 usage error, 2 failure (no account, wrong password, server
refused, store error, a file that cannot be read).
</source>
        <translation>Usage: mirelo-cli [--dir DIR] [--server URL] COMMAND [ARGS]

Works on the local store public.mirelo in DIR (default: the current directory) with the
same settings file as the window. URL overrides &quot;Server Remote Url&quot; for this run.
Passwords come from the environment variable MIRELO_PASSWORD, never from an argument.

Accounts:
  register NAME EMAIL   create an account on the server and make it current
  login NAME            log in (offline too, when this store knows the account)
  logout                forget the current account of DIR
Later commands use the current account, logging in again with MIRELO_PASSWORD or the
password remembered by the window.

Synchronisation:
  sync                  send everything unsent, then run one full pass; prints
                        &quot;sync: R received, S sent, D removed, C conflicts&quot;

Notes (each prints the local id it acted on; a change that could not be sent stays
unsent with a warning and is sent by a later sync):
  add --date YYYY-MM-DD [--time HH:MM] [--end HH:MM] [--repeat RULE] --title TITLE
      [--content TEXT | --content-file FILE]
                        --time makes a schedule instead of a note, --end gives it an
                        end that day; RULE repeats it, as an RRULE value such as
                        FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10 or, by the lunar calendar,
                        RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15
  edit LOCAL_ID [--title TITLE] [--date YYYY-MM-DD] [--time HH:MM] [--end HH:MM]
                [--repeat RULE|none] [--content TEXT | --content-file FILE]
  delete LOCAL_ID
  add and edit also take --alarm OFFSET (repeatable; 15m, 2h, 1d, 0m: before the start,
                        at most 4 weeks) and --no-alarms; a new schedule without either
                        gets the default alarm of the settings, and edit --alarm
                        replaces the note&apos;s alarms

Reading:
  list [--month YYYY-MM] [--search TEXT] [--all] [--json]
                        the current month by default; --all lists every note of the
                        account, hidden ones included; --json prints one array of
                        objects with local_id, server_id, title, set_at, type, state, md5
                        (also rrule, empty when none, and end)
  show LOCAL_ID         print the content as stored
  agenda --from YYYY-MM-DD --to YYYY-MM-DD [--json]
                        every occurrence in the range (inclusive), repetitions
                        included, sorted by start; one line each, or with --json one
                        array of objects with local_id, title, type, start, end and
                        recurring
  reminders [--from &quot;YYYY-MM-DD HH:MM&quot;] [--to &quot;YYYY-MM-DD HH:MM&quot;] [--json]
                        the alarm instants in the range (now to a week later by
                        default), sorted; --json prints one array of objects with
                        local_id, title, at, start and state (due, snoozed, dismissed)
  dismiss LOCAL_ID      dismiss the note&apos;s reminders up to now (sent like an edit)
  snooze LOCAL_ID [--minutes N]
                        silence them for N minutes (default 10, at most 4 weeks)

Trash and history (deleted notes stay in the trash for 30 days, &quot;Trash Days&quot;):
  trash [--json]        the trashed notes: local_id, title, set_at, deleted_at and
                        origin (&quot;here&quot;, or &quot;remote&quot; when another device deleted it)
  restore LOCAL_ID      bring a trashed note back (sent to the server again); prints
                        its local id
  purge LOCAL_ID | --all  delete a trashed note, or the whole trash, for good
  history LOCAL_ID [--json]  the note&apos;s earlier versions: revision, saved_at, origin
                        (&quot;here&quot;, &quot;remote&quot; or &quot;conflict&quot;), title, md5
  revert LOCAL_ID REVISION  save that version as the current text (sent as any edit)

Backups:
  backup --out FILE     a consistent copy of the whole store, also while the window runs
  restore-backup FILE   replace the store with a checked backup (refuses a damaged
                        file or one written by a newer version)
  compact               rewrite the store without its free space, in the current page
                        size (an older store shrinks); not while a window has it open
Calendar files (iCalendar, RFC 5545):
  import FILE.ics       add the file&apos;s events, journals and to-dos as notes, or update
                        the ones an earlier import made; prints &quot;import: A added,
                        U updated, S skipped&quot; and each skipped component on standard
                        error; the next sync sends them
  export --ics [--month YYYY-MM] [--out FILE]
                        every note of the account, or of one month, to FILE or to
                        standard output

Exit codes: 0 done, 1 usage error, 2 failure (no account, wrong password, server
refused, store error, a file that cannot be read).
</translation>
    </message>
</context>
<context>
    <name>CCliRunner</name>
    <message>
        <source>Cannot use the directory %1.</source>
        <translation>无法使用目录 %1。</translation>
    </message>
    <message>
        <source>Cannot open the store: %1</source>
        <translation>无法打开本地数据库：%1</translation>
    </message>
    <message>
        <source>Set the password in MIRELO_PASSWORD.</source>
        <translation>请在 MIRELO_PASSWORD 中设置密码。</translation>
    </message>
    <message>
        <source>The server could not be reached.</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <source>registered %1</source>
        <translation>已注册 %1</translation>
    </message>
    <message>
        <source>The server refused the login.</source>
        <translation>服务器拒绝了登录。</translation>
    </message>
    <message>
        <source>The server could not be reached and this store does not know the account.</source>
        <translation>无法连接服务器，且本地数据库中没有该帐号。</translation>
    </message>
    <message>
        <source>the server could not be reached; logged in on this store only</source>
        <translation>无法连接服务器；仅在本地数据库登录</translation>
    </message>
    <message>
        <source>logged in as %1</source>
        <translation>已登录为 %1</translation>
    </message>
    <message>
        <source>No account is logged in here.</source>
        <translation>此处没有已登录的帐号。</translation>
    </message>
    <message>
        <source>logged out %1</source>
        <translation>已注销 %1</translation>
    </message>
    <message>
        <source>No account: log in or register first.</source>
        <translation>没有帐号：请先登录或注册。</translation>
    </message>
    <message>
        <source>No password for %1: set MIRELO_PASSWORD.</source>
        <translation>%1 没有密码：请设置 MIRELO_PASSWORD。</translation>
    </message>
    <message>
        <source>Wrong password for %1.</source>
        <translation>%1 的密码错误。</translation>
    </message>
    <message>
        <source>sync: %1 received, %2 sent, %3 removed, %4 conflicts</source>
        <translation>sync: %1 received, %2 sent, %3 removed, %4 conflicts</translation>
    </message>
    <message>
        <source>The synchronisation did not finish.</source>
        <translation>同步未完成。</translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) left unsent.</source>
        <translation>
            <numerusform>还有 %n 条笔记未发送。</numerusform>
        </translation>
    </message>
    <message>
        <source>the server could not be reached</source>
        <translation>无法连接服务器</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>没有应答</translation>
    </message>
    <message>
        <source>note %1 is saved but not sent (%2); a later sync sends it</source>
        <translation>笔记 %1 已保存但未发送（%2）；以后的同步会发送它</translation>
    </message>
    <message>
        <source>Cannot read %1.</source>
        <translation>无法读取 %1。</translation>
    </message>
    <message>
        <source>The date must read YYYY-MM-DD.</source>
        <translation>日期格式应为 YYYY-MM-DD。</translation>
    </message>
    <message>
        <source>The time must read HH:MM.</source>
        <translation>时间格式应为 HH:MM。</translation>
    </message>
    <message>
        <source>LOCAL_ID must be a positive number.</source>
        <translation>LOCAL_ID 必须是正整数。</translation>
    </message>
    <message>
        <source>The account has no note %1.</source>
        <translation>该帐号没有笔记 %1。</translation>
    </message>
    <message>
        <source>The title is empty.</source>
        <translation>标题为空。</translation>
    </message>
    <message>
        <source>The month must read YYYY-MM.</source>
        <translation>月份格式应为 YYYY-MM。</translation>
    </message>
    <message>
        <source>import: %1 added, %2 updated, %3 skipped</source>
        <translation>import: %1 added, %2 updated, %3 skipped</translation>
    </message>
    <message>
        <source>the calendar identities could not be kept (%1); the next export gives other UIDs</source>
        <translation>无法保存日历标识（%1）；下次导出将给出不同的 UID</translation>
    </message>
    <message>
        <source>Cannot write the calendar.</source>
        <translation>无法写出日历。</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>the server could not be reached; the session ends there when it expires</source>
        <translation>无法连接服务器；该会话将在服务器上到期后结束</translation>
    </message>
    <message>
        <source>REVISION must be a positive number.</source>
        <translation>REVISION 必须是正整数。</translation>
    </message>
    <message>
        <source>Note %1 has no revision %2.</source>
        <translation>便笺 %1 没有版本 %2。</translation>
    </message>
    <message>
        <source>The backup cannot replace the store itself.</source>
        <translation>备份不能覆盖存储文件本身。</translation>
    </message>
    <message>
        <source>The backup is the store itself.</source>
        <translation>备份文件就是存储文件本身。</translation>
    </message>
    <message>
        <source>restored %1</source>
        <translation>已恢复 %1</translation>
    </message>
    <message>
        <source>The end must read HH:MM.</source>
        <translation>结束时间须写作 HH:MM。</translation>
    </message>
    <message>
        <source>--end needs a schedule: give --time too.</source>
        <translation>--end 只用于日程：请同时给出 --time。</translation>
    </message>
    <message>
        <source>The end must come after the start.</source>
        <translation>结束时间必须晚于开始时间。</translation>
    </message>
    <message>
        <source>The repetition is wrong: %1</source>
        <translation>重复规则有误：%1</translation>
    </message>
    <message>
        <source>The dates must read YYYY-MM-DD.</source>
        <translation>日期须写作 YYYY-MM-DD。</translation>
    </message>
    <message>
        <source>--to comes before --from.</source>
        <translation>--to 早于 --from。</translation>
    </message>
    <message>
        <source> (repeats)</source>
        <translation>（重复）</translation>
    </message>
    <message>
        <source>The time must read &quot;YYYY-MM-DD HH:MM&quot;.</source>
        <translation>时间格式应为“YYYY-MM-DD HH:MM”。</translation>
    </message>
    <message>
        <source>--to is before --from.</source>
        <translation>--to 早于 --from。</translation>
    </message>
    <message>
        <source>--minutes must be a number of minutes from 1 to %1.</source>
        <translation>--minutes 必须是 1 到 %1 之间的分钟数。</translation>
    </message>
    <message>
        <source>The calendar is not written: the store failed.</source>
        <translation>日历未写出：本地存储出错。</translation>
    </message>
    <message>
        <source>compact: %1 MB, now %2 MB</source>
        <translation>compact：%1 MB，现为 %2 MB</translation>
    </message>
</context>
<context>
    <name>CConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>提醒</translation>
    </message>
</context>
<context>
    <name>CConfigurationPage</name>
    <message>
        <source>Show Lunar Calendar</source>
        <translation>显示农历</translation>
    </message>
    <message>
        <source>Font size of plain note:</source>
        <translation>纯文本记事的字号：</translation>
    </message>
    <message>
        <source>First day of a week</source>
        <translation>每周的第一天</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>Show solar terms and festivals</source>
        <translation>显示节气和节日</translation>
    </message>
    <message>
        <source>Deleted notes, history and backups</source>
        <translation>已删除的便笺、历史版本和备份</translation>
    </message>
    <message>
        <source> days</source>
        <translation> 天</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source>Back up the notebook at start (once a day, the last 7 kept)</source>
        <translation>启动时备份笔记本（每天最多一次，保留最近 7 份）</translation>
    </message>
    <message>
        <source>Keep deleted notes for:</source>
        <translation>已删除的便笺保留：</translation>
    </message>
    <message>
        <source>Earlier versions of notes, at most:</source>
        <translation>便笺的历史版本最多占用：</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>服务器：</translation>
    </message>
    <message>
        <source>The server must be an address such as %1 (http or https).</source>
        <translation>服务器必须是形如 %1 的地址（http 或 https）。</translation>
    </message>
    <message>
        <source>The server address takes no user name, password, query or fragment.</source>
        <translation>服务器地址中不能含有用户名、密码、查询或片段。</translation>
    </message>
</context>
<context>
    <name>CCurlReply</name>
    <message>
        <source>The server sent nothing for too long.</source>
        <translation>服务器长时间没有发送任何数据。</translation>
    </message>
    <message>
        <source>The answer is too large.</source>
        <translation>服务器的回复过大。</translation>
    </message>
    <message>
        <source>The server answered with status %1.</source>
        <translation>服务器返回了状态 %1。</translation>
    </message>
    <message>
        <source>The call was cancelled.</source>
        <translation>请求已取消。</translation>
    </message>
</context>
<context>
    <name>CDCTableWidget</name>
    <message>
        <source>New...</source>
        <translation>新建...</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>编辑...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>CDatabaseManager</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The database is not open.</source>
        <translation>数据库没有打开。</translation>
    </message>
    <message>
        <source>Fail to open database.</source>
        <translation>无法打开数据库。</translation>
    </message>
    <message>
        <source>No item with id %1.</source>
        <translation>没有编号为 %1 的条目。</translation>
    </message>
    <message>
        <source>Fail to protect the password.</source>
        <translation>无法保护密码。</translation>
    </message>
    <message>
        <source>A backup cannot start inside a transaction.</source>
        <translation>事务进行中无法开始备份。</translation>
    </message>
    <message>
        <source>A backup cannot be restored inside a transaction.</source>
        <translation>事务进行中无法恢复备份。</translation>
    </message>
    <message>
        <source>The restored file could not be opened.</source>
        <translation>无法打开恢复后的文件。</translation>
    </message>
    <message>
        <source>The revision could not be kept.</source>
        <translation>无法保存该版本。</translation>
    </message>
    <message>
        <source>The database is busy.</source>
        <translation>数据库正忙。</translation>
    </message>
    <message>
        <source>The trash cannot be written.</source>
        <translation>无法写入回收站。</translation>
    </message>
    <message>
        <source>The note could not be moved to the trash.</source>
        <translation>无法将便笺移入回收站。</translation>
    </message>
    <message>
        <source>The trash holds no note %1.</source>
        <translation>回收站中没有便笺 %1。</translation>
    </message>
    <message>
        <source>This store cannot keep repetitions.</source>
        <translation>此数据文件无法保存重复规则。</translation>
    </message>
    <message>
        <source>The local store is damaged: %1</source>
        <translation>本地存储已损坏：%1</translation>
    </message>
    <message>
        <source>The local store failed: %1</source>
        <translation>本地存储出错：%1</translation>
    </message>
    <message>
        <source>The note could not be stored.</source>
        <translation>无法保存该笔记。</translation>
    </message>
    <message>
        <source>The store cannot be compacted inside a transaction.</source>
        <translation>事务进行中无法压缩本地存储。</translation>
    </message>
    <message>
        <source>The store is in use elsewhere (another window or command): close it first.</source>
        <translation>本地存储正被其他程序（另一个窗口或命令）使用：请先关闭它。</translation>
    </message>
    <message>
        <source>The store could not be compacted: %1</source>
        <translation>无法压缩本地存储：%1</translation>
    </message>
</context>
<context>
    <name>CDayTimeGrid</name>
    <message>
        <source>Time grid</source>
        <translation>时间网格</translation>
    </message>
</context>
<context>
    <name>CDayWidget</name>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
</context>
<context>
    <name>CDesktopNotifier</name>
    <message numerus="yes">
        <source>%n missed reminder(s)</source>
        <translation>
            <numerusform>%n 个错过的提醒</numerusform>
        </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Snooze</source>
        <translation>稍后提醒</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>忽略</translation>
    </message>
</context>
<context>
    <name>CDlgEditNote</name>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <source>Delete Attachment</source>
        <translation>删除附件</translation>
    </message>
    <message>
        <source>Text color</source>
        <translation>文字颜色</translation>
    </message>
    <message>
        <source>Text font</source>
        <translation>字体</translation>
    </message>
    <message>
        <source>Text size</source>
        <translation>字号</translation>
    </message>
    <message>
        <source>Plain or HTML text</source>
        <translation>纯文本或 HTML</translation>
    </message>
    <message>
        <source>Import note content</source>
        <translation>导入记事内容</translation>
    </message>
    <message>
        <source>Export note content</source>
        <translation>导出记事内容</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>粗体</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>斜体</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>下划线</translation>
    </message>
    <message>
        <source>Strike through</source>
        <translation>删除线</translation>
    </message>
    <message>
        <source>Bulleted list</source>
        <translation>项目符号列表</translation>
    </message>
    <message>
        <source>Numbered list</source>
        <translation>编号列表</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>链接</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>标题：</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>时间：</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>记事</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>编辑记事</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>新建记事</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Title is empty.</source>
        <translation>标题为空。</translation>
    </message>
    <message>
        <source>Fail to open file &apos;%1&apos;</source>
        <translation>无法打开文件“%1”</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>地址：</translation>
    </message>
    <message>
        <source>note</source>
        <translation>记事</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds notes: an export never writes over it.</source>
        <translation>“%1”保存着笔记：导出不会覆盖它。</translation>
    </message>
    <message>
        <source>HTML files (*.html *.htm)</source>
        <translation>HTML 文件 (*.html *.htm)</translation>
    </message>
    <message>
        <source>Unsaved note</source>
        <translation>未保存的笔记</translation>
    </message>
    <message>
        <source>The note being edited has unsaved changes. Save them?</source>
        <translation>正在编辑的笔记有未保存的更改。要保存吗？</translation>
    </message>
    <message>
        <source>Ends at</source>
        <translation>结束于</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>重复：</translation>
    </message>
    <message>
        <source>The end must come after the start.</source>
        <translation>结束时间必须晚于开始时间。</translation>
    </message>
    <message>
        <source>The repetition cannot be saved: %1</source>
        <translation>无法保存重复规则：%1</translation>
    </message>
    <message>
        <source>Alarms:</source>
        <translation>提醒：</translation>
    </message>
</context>
<context>
    <name>CDlgFind</name>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>All notes on the current month</source>
        <translation>本月的全部记事</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>日期/时间</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>记事</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
    <message>
        <source>In the trash</source>
        <translation>在回收站中</translation>
    </message>
    <message>
        <source>Find the text among the deleted notes</source>
        <translation>在已删除的便笺中查找该文字</translation>
    </message>
</context>
<context>
    <name>CDlgHistory</name>
    <message>
        <source>History of %1</source>
        <translation>%1 的历史版本</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>Restore as copy</source>
        <translation>恢复为副本</translation>
    </message>
    <message>
        <source>edited here</source>
        <translation>在本机编辑</translation>
    </message>
    <message>
        <source>replaced by another device</source>
        <translation>被其他设备替换</translation>
    </message>
    <message>
        <source>lost in a conflict</source>
        <translation>冲突中落选</translation>
    </message>
    <message>
        <source>No earlier versions.</source>
        <translation>没有更早的版本。</translation>
    </message>
</context>
<context>
    <name>CDlgLogin</name>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Always login by the name</source>
        <translation>总是以此用户名登录</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>CDlgPickDate</name>
    <message>
        <source>Date:</source>
        <translation>日期：</translation>
    </message>
</context>
<context>
    <name>CDlgRegister</name>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Get forgot password by the e-mail.</source>
        <translation>通过电子邮件找回密码。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>电子邮件：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation>确认密码：</translation>
    </message>
    <message>
        <source>the length of User Name is larger than 5 and less than 33.</source>
        <translation>用户名的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <source>Email cannot be empty.</source>
        <translation>电子邮件不能为空。</translation>
    </message>
    <message>
        <source>the length of Password is larger than 5 and less than 33.</source>
        <translation>密码的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <source>the length of Confirm Password is larger than 5 and less than 33.</source>
        <translation>确认密码的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <source>Password isn&apos;t same with Confirm Password.</source>
        <translation>密码与确认密码不一致。</translation>
    </message>
    <message>
        <source>The format of Email is wrong.</source>
        <translation>电子邮件格式不正确。</translation>
    </message>
    <message>
        <source>The format of User Name should be &apos;^[a-zA-Z][0-9a-zA-Z_-.]+&apos;.</source>
        <translation>用户名的格式应为 &apos;^[a-zA-Z][0-9a-zA-Z_-.]+&apos;。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>CDlgTrash</name>
    <message>
        <source>Trash</source>
        <translation>回收站</translation>
    </message>
    <message>
        <source>Search the trash</source>
        <translation>在回收站中查找</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Deleted at</source>
        <translation>删除时间</translation>
    </message>
    <message>
        <source>Where</source>
        <translation>删除位置</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>Delete forever</source>
        <translation>永久删除</translation>
    </message>
    <message>
        <source>Empty trash</source>
        <translation>清空回收站</translation>
    </message>
    <message>
        <source>on another device</source>
        <translation>在其他设备上</translation>
    </message>
    <message>
        <source>here</source>
        <translation>本机</translation>
    </message>
    <message>
        <source>Delete the selected note for good?</source>
        <translation>永久删除所选便笺？</translation>
    </message>
    <message>
        <source>Delete every note in the trash for good?</source>
        <translation>永久删除回收站中的全部便笺？</translation>
    </message>
</context>
<context>
    <name>CIcalImporter</name>
    <message>
        <source>line %1: %2: %3</source>
        <translation>第 %1 行：%2：%3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>The database is not open.</source>
        <translation>数据库未打开。</translation>
    </message>
    <message>
        <source>Nobody is logged in.</source>
        <translation>尚未登录。</translation>
    </message>
    <message>
        <source>The import was stopped; nothing was imported.</source>
        <translation>导入已停止，未导入任何内容。</translation>
    </message>
    <message>
        <source>The store cannot begin a transaction: %1</source>
        <translation>数据库无法开始事务：%1</translation>
    </message>
    <message>
        <source>line %1: %2: the store refused the note: %3</source>
        <translation>第 %1 行：%2：数据库拒绝了该笔记：%3</translation>
    </message>
    <message>
        <source>The store could not keep the import: %1</source>
        <translation>数据库无法保存本次导入：%1</translation>
    </message>
</context>
<context>
    <name>CIcalNoteMapping</name>
    <message>
        <source>%1 is not imported.</source>
        <translation>不导入 %1。</translation>
    </message>
    <message>
        <source>it is cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>it has no due date and no start.</source>
        <translation>没有截止日期，也没有开始时间。</translation>
    </message>
    <message>
        <source>it has no start (DTSTART).</source>
        <translation>没有开始时间（DTSTART）。</translation>
    </message>
    <message>
        <source>its start cannot be read (%1).</source>
        <translation>无法读取开始时间（%1）。</translation>
    </message>
    <message>
        <source>Location: %1</source>
        <translation>地点：%1</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>无标题</translation>
    </message>
    <message>
        <source>the file calls it off (METHOD:CANCEL).</source>
        <translation>文件已将其取消（METHOD:CANCEL）。</translation>
    </message>
</context>
<context>
    <name>CIcalReader</name>
    <message>
        <source>line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB, the most one import reads.</source>
        <translation>%1 大于 %2 MiB，超出一次导入可读取的上限。</translation>
    </message>
    <message>
        <source>The file is larger than %1 MiB, the most one import reads.</source>
        <translation>文件大于 %1 MiB，超出一次导入可读取的上限。</translation>
    </message>
    <message>
        <source>this is not an iCalendar file: it should begin with BEGIN:VCALENDAR, not &quot;%1&quot;.</source>
        <translation>这不是 iCalendar 文件：应以 BEGIN:VCALENDAR 开头，而不是“%1”。</translation>
    </message>
    <message>
        <source>%1 has no END:%1 before line %2.</source>
        <translation>%1 在第 %2 行之前缺少 END:%1。</translation>
    </message>
    <message>
        <source>its components are nested more than %1 deep.</source>
        <translation>其组件嵌套超过 %1 层。</translation>
    </message>
    <message>
        <source>END:%1 on line %2 has no BEGIN:%1.</source>
        <translation>第 %2 行的 END:%1 没有对应的 BEGIN:%1。</translation>
    </message>
    <message>
        <source>%1 begun on line %2 has no END:%1.</source>
        <translation>第 %2 行开始的 %1 缺少 END:%1。</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB.</source>
        <translation>大于 %1 MiB。</translation>
    </message>
    <message>
        <source>the file holds more than %1 components, the most one import takes.</source>
        <translation>文件包含超过 %1 个组件，超出一次导入的上限。</translation>
    </message>
    <message>
        <source>END:%1 has no BEGIN:%1.</source>
        <translation>END:%1 没有对应的 BEGIN:%1。</translation>
    </message>
    <message>
        <source>the file ends inside %1 begun on line %2: it looks cut short.</source>
        <translation>文件在第 %2 行开始的 %1 内部结束：似乎被截断了。</translation>
    </message>
    <message>
        <source>the file ends before END:VCALENDAR of the calendar begun on line %1: it looks cut short.</source>
        <translation>文件在第 %1 行开始的日历的 END:VCALENDAR 之前结束：似乎被截断了。</translation>
    </message>
    <message>
        <source>The file is empty: it holds no calendar.</source>
        <translation>文件为空：不含任何日历。</translation>
    </message>
    <message>
        <source>libical could not read it.</source>
        <translation>libical 无法读取。</translation>
    </message>
    <message>
        <source>libical could not read it as %1.</source>
        <translation>libical 无法将其读取为 %1。</translation>
    </message>
</context>
<context>
    <name>CIcalTimeZones</name>
    <message>
        <source>unknown time zone &quot;%1&quot; read as local time</source>
        <translation>未知时区“%1”，按本地时间读取</translation>
    </message>
</context>
<context>
    <name>CJsonParser</name>
    <message>
        <source>Unmatched seperator</source>
        <translation>分隔符不匹配</translation>
    </message>
    <message>
        <source>Parse error: &quot;%1&quot;</source>
        <translation>解析错误：&quot;%1&quot;</translation>
    </message>
    <message>
        <source>Nesting too deep</source>
        <translation>嵌套层次过深</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Register...</source>
        <translation>注册...</translation>
    </message>
    <message>
        <source>Login...</source>
        <translation>登录...</translation>
    </message>
    <message>
        <source>Clear local data</source>
        <translation>清除本地数据</translation>
    </message>
    <message>
        <source>Clear user local data</source>
        <translation>清除用户的本地数据</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>New...</source>
        <translation>新建...</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>编辑...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Option...</source>
        <translation>选项...</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>关于...</translation>
    </message>
    <message>
        <source>Forgot password...</source>
        <translation>忘记密码...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>同步</translation>
    </message>
    <message>
        <source>Synchronize with Server</source>
        <translation>与服务器同步</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>&amp;Begin</source>
        <translation>开始(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>Views</source>
        <translation>视图</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>主工具栏</translation>
    </message>
    <message>
        <source>Content(Read only)</source>
        <translation>内容（只读）</translation>
    </message>
    <message>
        <source>local</source>
        <translation>本地</translation>
    </message>
    <message>
        <source>disconnect</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Unsaved note</source>
        <translation>未保存的笔记</translation>
    </message>
    <message>
        <source>The note being edited has unsaved changes. Save them?</source>
        <translation>正在编辑的笔记有未保存的更改。要保存吗？</translation>
    </message>
    <message>
        <source>This removes every note and account stored on this computer.</source>
        <translation>这将删除本机上保存的所有笔记和账户。</translation>
    </message>
    <message>
        <source>Notes not yet sent to the server: %1. They will be lost.</source>
        <translation>尚未发送到服务器的笔记：%1 条。它们将会丢失。</translation>
    </message>
    <message>
        <source>Clear local data?</source>
        <translation>要清除本地数据吗？</translation>
    </message>
    <message>
        <source>No update check has been made.</source>
        <translation>尚未检查过更新。</translation>
    </message>
    <message>
        <source>The current version is latest.</source>
        <translation>当前版本已是最新。</translation>
    </message>
    <message>
        <source>The update check failed. The last successful check was at %1.</source>
        <translation>检查更新失败。上次成功检查的时间是 %1。</translation>
    </message>
    <message>
        <source>The update check failed.</source>
        <translation>检查更新失败。</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>正在检查更新...</translation>
    </message>
    <message>
        <source>Updates were last checked at %1.</source>
        <translation>上次检查更新的时间是 %1。</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Mirelo %1&lt;/h2&gt;&lt;p&gt;Build Time: %2&lt;/p&gt;&lt;p&gt;Please visit the following web site to access web Mirelo.&lt;/p&gt;&lt;p&gt;&lt;a href=&apos;%4&apos;&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;%3&lt;/p&gt;&lt;p&gt;&amp;copy; 2012 &lt;a href=&apos;https://mirelo.example.org/&apos;&gt;Vantrel Software&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Mirelo %1&lt;/h2&gt;&lt;p&gt;构建时间：%2&lt;/p&gt;&lt;p&gt;请访问以下网站使用网页版 Mirelo。&lt;/p&gt;&lt;p&gt;&lt;a href=&apos;%4&apos;&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;%3&lt;/p&gt;&lt;p&gt;&amp;copy; 2012 &lt;a href=&apos;https://mirelo.example.org/&apos;&gt;Vantrel Software&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>About Mirelo</source>
        <translation>关于 Mirelo</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please register, login first.</source>
        <translation>请先注册或登录。</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The server cannot be reached.</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <source>Synced %1</source>
        <translation>已同步 %1</translation>
    </message>
    <message>
        <source>Synchronizing %1/%2</source>
        <translation>正在同步 %1/%2</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>Offline — 1 change waiting</source>
        <translation>离线 — 1 项更改等待同步</translation>
    </message>
    <message>
        <source>Offline — %1 changes waiting</source>
        <translation>离线 — %1 项更改等待同步</translation>
    </message>
    <message>
        <source>Log in again</source>
        <translation>请重新登录</translation>
    </message>
    <message>
        <source>A note was changed on another device as well; your version is kept as &quot;%1&quot;.</source>
        <translation>笔记也在另一台设备上被修改；您的版本已保存为“%1”。</translation>
    </message>
    <message>
        <source>Import Calendar...</source>
        <translation>导入日历...</translation>
    </message>
    <message>
        <source>Export Calendar...</source>
        <translation>导出日历...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>Import Calendar</source>
        <translation>导入日历</translation>
    </message>
    <message>
        <source>iCalendar files (*.ics *.ical *.ifb);;All files (*)</source>
        <translation>iCalendar 文件 (*.ics *.ical *.ifb);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Reading %1...</source>
        <translation>正在读取 %1...</translation>
    </message>
    <message>
        <source>%1 was not imported: %2</source>
        <translation>未导入 %1：%2</translation>
    </message>
    <message>
        <source>%1: %2 added, %3 updated, %4 skipped.</source>
        <translation>%1：新增 %2，更新 %3，跳过 %4。</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>已跳过：%1</translation>
    </message>
    <message numerus="yes">
        <source>... and %n more.</source>
        <translation>
            <numerusform>……另有 %n 项。</numerusform>
        </translation>
    </message>
    <message>
        <source>The selected note</source>
        <translation>选中的笔记</translation>
    </message>
    <message>
        <source>The notes found for &quot;%1&quot;</source>
        <translation>查找“%1”得到的笔记</translation>
    </message>
    <message>
        <source>The notes of the month shown</source>
        <translation>当前显示月份的笔记</translation>
    </message>
    <message>
        <source>All notes</source>
        <translation>全部笔记</translation>
    </message>
    <message>
        <source>Export Calendar</source>
        <translation>导出日历</translation>
    </message>
    <message>
        <source>Export:</source>
        <translation>导出：</translation>
    </message>
    <message>
        <source>iCalendar files (*.ics)</source>
        <translation>iCalendar 文件 (*.ics)</translation>
    </message>
    <message>
        <source>Fail to open file &apos;%1&apos;</source>
        <translation>无法打开文件“%1”</translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) exported to %1.</source>
        <translation>
            <numerusform>已导出 %n 条笔记到 %1。</numerusform>
        </translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>周</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Agenda</source>
        <translation>日程</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>%1 view (%2)</source>
        <translation>%1视图 (%2)</translation>
    </message>
    <message>
        <source>New schedule...</source>
        <translation>新建日程...</translation>
    </message>
    <message>
        <source>Undo move</source>
        <translation>撤销移动</translation>
    </message>
    <message>
        <source>Trash...</source>
        <translation>回收站...</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>历史版本...</translation>
    </message>
    <message>
        <source>Back Up Notebook...</source>
        <translation>备份笔记本...</translation>
    </message>
    <message>
        <source>Restore From Backup...</source>
        <translation>从备份恢复...</translation>
    </message>
    <message>
        <source>Back Up Notebook</source>
        <translation>备份笔记本</translation>
    </message>
    <message>
        <source>Mirelo notebooks (*.mirelo);;All files (*)</source>
        <translation>Mirelo 笔记本 (*.mirelo);;所有文件 (*)</translation>
    </message>
    <message>
        <source>The backup cannot replace the notebook itself.</source>
        <translation>备份不能覆盖笔记本文件本身。</translation>
    </message>
    <message>
        <source>Notebook backed up to %1</source>
        <translation>笔记本已备份到 %1</translation>
    </message>
    <message>
        <source>Restore From Backup</source>
        <translation>从备份恢复</translation>
    </message>
    <message>
        <source>Replace every note of this notebook with the backup&apos;s? Changes not yet sent are lost.</source>
        <translation>用备份中的便笺替换本笔记本的全部便笺？尚未发送的更改将丢失。</translation>
    </message>
    <message>
        <source>The notebook was restored. Please log in again.</source>
        <translation>笔记本已恢复，请重新登录。</translation>
    </message>
    <message>
        <source>The latest version is %1</source>
        <translation>最新版本是 %1</translation>
    </message>
    <message>
        <source>Forgot password</source>
        <translation>忘记密码</translation>
    </message>
    <message>
        <source>No web browser could be opened. Open this address in one to set a new password:</source>
        <translation>无法打开网页浏览器。请在浏览器中打开以下地址来设置新密码：</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>打印...</translation>
    </message>
    <message>
        <source>Print the month page</source>
        <translation>打印月历页</translation>
    </message>
    <message>
        <source>Export Month as PDF...</source>
        <translation>将本月导出为 PDF...</translation>
    </message>
    <message>
        <source>Save the month page as a PDF file</source>
        <translation>把月历页保存为 PDF 文件</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Move to Date...</source>
        <translation>移到日期...</translation>
    </message>
    <message>
        <source>Move to Date</source>
        <translation>移到日期</translation>
    </message>
    <message>
        <source>Copy to Date...</source>
        <translation>复制到日期...</translation>
    </message>
    <message>
        <source>Copy to Date</source>
        <translation>复制到日期</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>新建记事</translation>
    </message>
    <message>
        <source>New Schedule</source>
        <translation>新建日程</translation>
    </message>
    <message>
        <source>Export Month as PDF</source>
        <translation>将本月导出为 PDF</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF 文件 (*.pdf)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds notes: an export never writes over it.</source>
        <translation>“%1”保存着笔记：导出不会覆盖它。</translation>
    </message>
    <message>
        <source>Do you want to delete the note &quot;%1&quot;?</source>
        <translation>要删除笔记“%1”吗？</translation>
    </message>
    <message numerus="yes">
        <source>%n notes were changed on another device as well; your versions are kept as conflict copies.</source>
        <translation>
            <numerusform>%n 条笔记也在另一台设备上被修改；您的版本已保存为冲突副本。</numerusform>
        </translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>This note repeats. Delete which occurrences?</source>
        <translation>此记事会重复。要删除哪些次？</translation>
    </message>
    <message>
        <source>This note repeats. Save the change for which occurrences?</source>
        <translation>此记事会重复。修改要用于哪些次？</translation>
    </message>
    <message>
        <source>This occurrence</source>
        <translation>仅此一次</translation>
    </message>
    <message>
        <source>This and following</source>
        <translation>此次及以后</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>&amp;Reminders</source>
        <translation>提醒(&amp;R)</translation>
    </message>
    <message>
        <source>Show Mirelo</source>
        <translation>显示 Mirelo</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>提醒</translation>
    </message>
    <message>
        <source>Keep Mirelo running in the system tray, so that reminders come while the window is closed?

You can change this in the configuration later.</source>
        <translation>要让 Mirelo 在系统托盘中继续运行，以便窗口关闭时也能收到提醒吗？

以后可以在配置中更改。</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>This note repeats. Move which occurrences?</source>
        <translation>此笔记是重复的。要移动哪些次？</translation>
    </message>
    <message>
        <source>indexing %1/%2</source>
        <translation>正在建立索引 %1/%2</translation>
    </message>
</context>
<context>
    <name>CMoreNotesWidget</name>
    <message numerus="yes">
        <source>+%n more</source>
        <translation>
            <numerusform>还有 %n 条</numerusform>
        </translation>
    </message>
    <message>
        <source>List all notes of this day</source>
        <translation>列出这一天的全部笔记</translation>
    </message>
</context>
<context>
    <name>CNetworkManager</name>
    <message>
        <source>Unknown action &quot;%1&quot;</source>
        <translation>未知操作 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The server&apos;s answer does not fit the request.</source>
        <translation>服务器的应答与请求不符。</translation>
    </message>
</context>
<context>
    <name>CNoteItemWidget</name>
    <message>
        <source>Conflict copy of &quot;%1&quot;: this version was changed on this computer while another device changed the note.</source>
        <translation>“%1”的冲突副本：本机修改了这一版本，同时另一台设备也修改了该笔记。</translation>
    </message>
    <message>
        <source>Repeats</source>
        <translation>重复</translation>
    </message>
</context>
<context>
    <name>CRemindersPage</name>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>At start</source>
        <translation>开始时</translation>
    </message>
    <message>
        <source>5 minutes before</source>
        <translation>提前 5 分钟</translation>
    </message>
    <message>
        <source>10 minutes before</source>
        <translation>提前 10 分钟</translation>
    </message>
    <message>
        <source>15 minutes before</source>
        <translation>提前 15 分钟</translation>
    </message>
    <message>
        <source>30 minutes before</source>
        <translation>提前 30 分钟</translation>
    </message>
    <message>
        <source>1 hour before</source>
        <translation>提前 1 小时</translation>
    </message>
    <message>
        <source>1 day before</source>
        <translation>提前 1 天</translation>
    </message>
    <message>
        <source>Keep running in the system tray when the window is closed</source>
        <translation>关闭窗口时在系统托盘中继续运行</translation>
    </message>
    <message>
        <source>Default alarm of new schedules:</source>
        <translation>新日程的默认提醒：</translation>
    </message>
    <message>
        <source>Notes without a time remind at:</source>
        <translation>无时间的记事提醒于：</translation>
    </message>
</context>
<context>
    <name>CRemindersWindow</name>
    <message>
        <source>Reminders</source>
        <translation>提醒</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Starts</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Snooze</source>
        <translation>稍后提醒</translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n 分钟</numerusform>
        </translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>忽略</translation>
    </message>
    <message>
        <source>Dismiss all</source>
        <translation>全部忽略</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Snoozed until %1</source>
        <translation>推迟到 %1</translation>
    </message>
    <message>
        <source>Due</source>
        <translation>已到期</translation>
    </message>
</context>
<context>
    <name>CRepeatEdit</name>
    <message>
        <source>None</source>
        <translation>不重复</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>工作日</translation>
    </message>
    <message>
        <source>Weekly on chosen days</source>
        <translation>每周（选定的日子）</translation>
    </message>
    <message>
        <source>Monthly on day N</source>
        <translation>每月第 N 天</translation>
    </message>
    <message>
        <source>Monthly on the Nth weekday</source>
        <translation>每月第 N 个星期几</translation>
    </message>
    <message>
        <source>Yearly</source>
        <translation>每年</translation>
    </message>
    <message>
        <source>Lunar yearly</source>
        <translation>农历每年</translation>
    </message>
    <message>
        <source>Lunar monthly</source>
        <translation>农历每月</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>never</source>
        <translation>永不</translation>
    </message>
    <message>
        <source>after</source>
        <translation>共</translation>
    </message>
    <message>
        <source>on</source>
        <translation>于</translation>
    </message>
    <message>
        <source> times</source>
        <translation> 次</translation>
    </message>
    <message>
        <source>every</source>
        <translation>每</translation>
    </message>
    <message>
        <source>ends</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>(outside the lunar calendar)</source>
        <translation>（超出农历范围）</translation>
    </message>
    <message>
        <source>keeps %1</source>
        <translation>按农历 %1</translation>
    </message>
    <message>
        <source>on day %1</source>
        <translation>于 %1 日</translation>
    </message>
    <message>
        <source>on the last %1</source>
        <translation>于最后一个%1</translation>
    </message>
    <message>
        <source>on %1 no. %2</source>
        <translation>于第 %2 个%1</translation>
    </message>
    <message>
        <source>Choose at least one day.</source>
        <translation>请至少选择一天。</translation>
    </message>
    <message>
        <source>The rule is empty.</source>
        <translation>规则为空。</translation>
    </message>
</context>
<context>
    <name>CSqliteBackup</name>
    <message>
        <source>The database is not open.</source>
        <translation>数据库未打开。</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>The backup failed: %1</source>
        <translation>备份失败：%1</translation>
    </message>
    <message>
        <source>Cannot write %1.</source>
        <translation>无法写入 %1。</translation>
    </message>
    <message>
        <source>No database file %1.</source>
        <translation>没有数据库文件 %1。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>No backup file %1.</source>
        <translation>没有备份文件 %1。</translation>
    </message>
    <message>
        <source>%1 is not a backup: %2</source>
        <translation>%1 不是备份文件：%2</translation>
    </message>
    <message>
        <source>%1 is not a backup or is damaged: %2</source>
        <translation>%1 不是备份文件或已损坏：%2</translation>
    </message>
    <message>
        <source>%1 is damaged: %2</source>
        <translation>%1 已损坏：%2</translation>
    </message>
    <message>
        <source>%1 is not a backup of this program&apos;s data.</source>
        <translation>%1 不是本程序数据的备份。</translation>
    </message>
    <message>
        <source>%1 was written by a newer version (schema %2; this one reads up to %3): update first.</source>
        <translation>%1 由更新的版本写入（结构版本 %2；本版本最高只能读取 %3）：请先升级。</translation>
    </message>
    <message>
        <source>The restore failed: %1</source>
        <translation>恢复失败：%1</translation>
    </message>
</context>
<context>
    <name>CSyncEngine</name>
    <message>
        <source>The synchronisation was interrupted.</source>
        <translation>同步已中断。</translation>
    </message>
    <message>
        <source>Synchronizing with server...</source>
        <translation>正在与服务器同步...</translation>
    </message>
    <message>
        <source>The notes could not be saved: %1</source>
        <translation>无法保存笔记：%1</translation>
    </message>
    <message>
        <source>%1 received, %2 sent, %3 removed, %4 conflicts</source>
        <translation>收到 %1，发送 %2，删除 %3，冲突 %4</translation>
    </message>
    <message>
        <source>Network timeout.</source>
        <translation>网络超时。</translation>
    </message>
    <message>
        <source>%1 (conflict copy %2)</source>
        <translation>%1（冲突副本 %2）</translation>
    </message>
    <message>
        <source>The server&apos;s answer was too large and was cut off.</source>
        <translation>服务器的应答过大，已被截断。</translation>
    </message>
    <message>
        <source>The server answered with a redirect, which is not followed.</source>
        <translation>服务器以重定向应答，客户端不跟随重定向。</translation>
    </message>
    <message>
        <source>The server&apos;s answer named another note than the request; it was ignored.</source>
        <translation>服务器的应答指向的笔记与请求不同，已忽略。</translation>
    </message>
    <message>
        <source>The server sent a list page longer than asked for; the synchronisation was stopped.</source>
        <translation>服务器发送的列表页超过所请求的长度，同步已停止。</translation>
    </message>
    <message>
        <source>The server listed note %1 twice; the synchronisation was stopped.</source>
        <translation>服务器两次列出笔记 %1，同步已停止。</translation>
    </message>
    <message>
        <source>The note &quot;%1&quot; has %2 attachments and cannot be sent: a note can have at most %3.</source>
        <translation>笔记“%1”有 %2 个附件，无法发送：一条笔记最多只能有 %3 个附件。</translation>
    </message>
</context>
<context>
    <name>CWeekHeader</name>
    <message>
        <source>Days and all-day items</source>
        <translation>日期与全天事项</translation>
    </message>
    <message numerus="yes">
        <source>+%n more</source>
        <translation>
            <numerusform>还有 %n 条</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CWeekView</name>
    <message>
        <source>Week</source>
        <translation>周</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <source>Info</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Mirelo has run.</source>
        <translation>Mirelo 已在运行。</translation>
    </message>
    <message>
        <source>January</source>
        <translation>一月</translation>
    </message>
    <message>
        <source>February</source>
        <translation>二月</translation>
    </message>
    <message>
        <source>March</source>
        <translation>三月</translation>
    </message>
    <message>
        <source>April</source>
        <translation>四月</translation>
    </message>
    <message>
        <source>May</source>
        <translation>五月</translation>
    </message>
    <message>
        <source>June</source>
        <translation>六月</translation>
    </message>
    <message>
        <source>July</source>
        <translation>七月</translation>
    </message>
    <message>
        <source>August</source>
        <translation>八月</translation>
    </message>
    <message>
        <source>September</source>
        <translation>九月</translation>
    </message>
    <message>
        <source>October</source>
        <translation>十月</translation>
    </message>
    <message>
        <source>November</source>
        <translation>十一月</translation>
    </message>
    <message>
        <source>December</source>
        <translation>十二月</translation>
    </message>
</context>
</TS>
