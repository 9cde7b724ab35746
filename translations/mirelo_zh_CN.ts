<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CArrowWidget</name>
    <message>
        <location filename="../src/calendar/CArrowWidget.cpp" line="11"/>
        <source>Previous Month</source>
        <translation>上个月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CArrowWidget.cpp" line="11"/>
        <source>Next Month</source>
        <translation>下个月</translation>
    </message>
</context>
<context>
    <name>CConfigDialog</name>
    <message>
        <location filename="../src/config/CConfigDialog.cpp" line="17"/>
        <location filename="../src/config/CConfigDialog.cpp" line="55"/>
        <source>Configuration</source>
        <translation>配置</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigDialog.cpp" line="32"/>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigDialog.cpp" line="36"/>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>CConfigurationPage</name>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="23"/>
        <source>Show Lunar Calendar</source>
        <translation>显示农历</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="27"/>
        <source>Show solar terms and festivals</source>
        <translation>显示节气和节日</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="27"/>
        <source>Font size of plain note:</source>
        <translation>纯文本记事的字号：</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="39"/>
        <source>First day of a week</source>
        <translation>每周的第一天</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="40"/>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="42"/>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <location filename="../src/config/CConfigurationPage.cpp" line="44"/>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
</context>
<context>
    <name>CDCTableWidget</name>
    <message>
        <location filename="../src/find/CDCTableWidget.cpp" line="20"/>
        <source>New...</source>
        <translation>新建...</translation>
    </message>
    <message>
        <location filename="../src/find/CDCTableWidget.cpp" line="22"/>
        <source>Edit...</source>
        <translation>编辑...</translation>
    </message>
    <message>
        <location filename="../src/find/CDCTableWidget.cpp" line="23"/>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>CDatabaseManager</name>
    <message>
        <location filename="../src/store/CDatabaseManager.cpp" line="74"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location filename="../src/store/CDatabaseManager.cpp" line="89"/>
        <source>The database is not open.</source>
        <translation>数据库没有打开。</translation>
    </message>
    <message>
        <location filename="../src/store/CDatabaseManager.cpp" line="127"/>
        <location filename="../src/store/CDatabaseManager.cpp" line="136"/>
        <source>Fail to open database.</source>
        <translation>无法打开数据库。</translation>
    </message>
    <message>
        <location filename="../src/store/CDatabaseManagerNotes.cpp" line="126"/>
        <source>No item with id %1.</source>
        <translation>没有编号为 %1 的条目。</translation>
    </message>
    <message>
        <location filename="../src/store/CDatabaseManagerUsers.cpp" line="105"/>
        <location filename="../src/store/CDatabaseManagerUsers.cpp" line="127"/>
        <source>Fail to protect the password.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDayWidget</name>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="27"/>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="27"/>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="28"/>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="28"/>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="29"/>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="29"/>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="30"/>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
</context>
<context>
    <name>CDlgEditNote</name>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="104"/>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="106"/>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="109"/>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="110"/>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="111"/>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="113"/>
        <source>Add Attachment</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="115"/>
        <source>Delete Attachment</source>
        <translation>删除附件</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="119"/>
        <source>Text color</source>
        <translation>文字颜色</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="120"/>
        <source>Text font</source>
        <translation>字体</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="125"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="126"/>
        <source>Text size</source>
        <translation>字号</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="131"/>
        <source>Plain or HTML text</source>
        <translation>纯文本或 HTML</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="136"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="543"/>
        <source>Import note content</source>
        <translation>导入记事内容</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="137"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="548"/>
        <source>Export note content</source>
        <translation>导出记事内容</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="155"/>
        <source>Title:</source>
        <translation>标题：</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="157"/>
        <source>Time:</source>
        <translation>时间：</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="159"/>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="161"/>
        <source>Note</source>
        <translation>记事</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="162"/>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="171"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="172"/>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="176"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="177"/>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="226"/>
        <source>Edit Note</source>
        <translation>编辑记事</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="229"/>
        <source>New Note</source>
        <translation>新建记事</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="420"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="518"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="535"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="420"/>
        <source>Title is empty.</source>
        <translation>标题为空。</translation>
    </message>
    <message>
        <location filename="../src/editor/CDlgEditNote.cpp" line="518"/>
        <location filename="../src/editor/CDlgEditNote.cpp" line="535"/>
        <source>Fail to open file &apos;%1&apos;</source>
        <translation>无法打开文件“%1”</translation>
    </message>
</context>
<context>
    <name>CDlgFind</name>
    <message>
        <location filename="../src/find/CDlgFind.cpp" line="55"/>
        <location filename="../src/find/CDlgFind.cpp" line="56"/>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <location filename="../src/find/CDlgFind.cpp" line="62"/>
        <location filename="../src/find/CDlgFind.cpp" line="63"/>
        <source>All notes on the current month</source>
        <translation>本月的全部记事</translation>
    </message>
    <message>
        <location filename="../src/find/CDlgFind.cpp" line="190"/>
        <source>Note</source>
        <translation>记事</translation>
    </message>
    <message>
        <location filename="../src/find/CDlgFind.cpp" line="190"/>
        <source>Schedule</source>
        <translation>日程</translation>
    </message>
</context>
<context>
    <name>CDlgLogin</name>
    <message>
        <location filename="../src/app/CDlgLogin.cpp" line="18"/>
        <location filename="../src/app/CDlgLogin.cpp" line="20"/>
        <location filename="../src/app/CDlgLogin.cpp" line="42"/>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgLogin.cpp" line="26"/>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgLogin.cpp" line="32"/>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgLogin.cpp" line="35"/>
        <source>Always login by the name</source>
        <translation>总是以此用户名登录</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgLogin.cpp" line="45"/>
        <location filename="../src/app/CDlgLogin.cpp" line="48"/>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>CDlgRegister</name>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="48"/>
        <location filename="../src/app/CDlgRegister.cpp" line="50"/>
        <location filename="../src/app/CDlgRegister.cpp" line="70"/>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="58"/>
        <source>Get forgot password by the e-mail.</source>
        <translation>通过电子邮件找回密码。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="73"/>
        <location filename="../src/app/CDlgRegister.cpp" line="76"/>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="81"/>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="82"/>
        <source>Email:</source>
        <translation>电子邮件：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="83"/>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="84"/>
        <source>Confirm Password:</source>
        <translation>确认密码：</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="131"/>
        <source>the length of User Name is larger than 5 and less than 33.</source>
        <translation>用户名的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="133"/>
        <source>Email cannot be empty.</source>
        <translation>电子邮件不能为空。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="135"/>
        <source>the length of Password is larger than 5 and less than 33.</source>
        <translation>密码的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="137"/>
        <source>the length of Confirm Password is larger than 5 and less than 33.</source>
        <translation>确认密码的长度应为 6 到 32 个字符。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="139"/>
        <source>Password isn&apos;t same with Confirm Password.</source>
        <translation>密码与确认密码不一致。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="141"/>
        <source>The format of Email is wrong.</source>
        <translation>电子邮件格式不正确。</translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="143"/>
        <source>The format of User Name should be &apos;^[a-zA-Z][0-9a-zA-Z_-.]+&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/CDlgRegister.cpp" line="171"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>CJsonParser</name>
    <message>
        <location filename="../src/sync/CJsonParser.cpp" line="172"/>
        <source>Unmatched seperator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/sync/CJsonParser.cpp" line="175"/>
        <source>Parse error: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/sync/CJsonParser.cpp" line="178"/>
        <source>Nesting too deep</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="117"/>
        <source>Register...</source>
        <translation>注册...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="118"/>
        <source>Login...</source>
        <translation>登录...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="119"/>
        <source>Clear local data</source>
        <translation>清除本地数据</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="120"/>
        <source>Clear user local data</source>
        <translation>清除用户的本地数据</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="121"/>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="122"/>
        <source>New...</source>
        <translation>新建...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="123"/>
        <source>Edit...</source>
        <translation>编辑...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="124"/>
        <location filename="../src/app/CMainFrameNotes.cpp" line="85"/>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="125"/>
        <source>Option...</source>
        <translation>选项...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="126"/>
        <source>About...</source>
        <translation>关于...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="127"/>
        <source>Forgot password...</source>
        <translation>忘记密码...</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="128"/>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="129"/>
        <source>Synchronize</source>
        <translation>同步</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="129"/>
        <source>Synchronize with Server</source>
        <translation>与服务器同步</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="38"/>
        <source>The server cannot be reached.</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="155"/>
        <source>Synced %1</source>
        <translation>已同步 %1</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="158"/>
        <source>Synchronizing %1/%2</source>
        <translation>正在同步 %1/%2</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="163"/>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="165"/>
        <source>Offline — 1 change waiting</source>
        <translation>离线 — 1 项更改等待同步</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="167"/>
        <source>Offline — %1 changes waiting</source>
        <translation>离线 — %1 项更改等待同步</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameSync.cpp" line="171"/>
        <source>Log in again</source>
        <translation>请重新登录</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="130"/>
        <location filename="../src/app/CMainFrame.cpp" line="202"/>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="132"/>
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="134"/>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="140"/>
        <source>&amp;Begin</source>
        <translation>开始(&amp;B)</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="150"/>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="156"/>
        <source>Views</source>
        <translation>视图</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="161"/>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="162"/>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="167"/>
        <source>Main</source>
        <translation>主工具栏</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="213"/>
        <source>Content(Read only)</source>
        <translation>内容（只读）</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="261"/>
        <source>local</source>
        <translation>本地</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="263"/>
        <source>disconnect</source>
        <translation>未连接</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrame.cpp" line="289"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameAbout.cpp" line="17"/>
        <source>The current version is latest.</source>
        <translation>当前版本已是最新。</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameAbout.cpp" line="31"/>
        <source>&lt;h2&gt;Mirelo %1&lt;/h2&gt;&lt;p&gt;Build Time: %2&lt;/p&gt;&lt;p&gt;Please visit the following web site to access web Mirelo.&lt;/p&gt;&lt;p&gt;&lt;a href=&apos;%4&apos;&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;%3&lt;/p&gt;&lt;p&gt;&amp;copy; 2012 &lt;a href=&apos;https://mirelo.example.org/&apos;&gt;Vantrel Software&lt;/a&gt;&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameAbout.cpp" line="42"/>
        <source>About Mirelo</source>
        <translation>关于 Mirelo</translation>
    </message>
    <message>
        <location filename="../src/app/CMainFrameNotes.cpp" line="85"/>
        <source>Do you want to delete the selected note item?</source>
        <translation>要删除选中的记事吗？</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="36"/>
        <source>Logining...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="41"/>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="81"/>
        <source>Login on server...</source>
        <translation>正在登录服务器...</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="221"/>
        <source>Info</source>
        <translation>提示</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="221"/>
        <source>Please register, login first.</source>
        <translation>请先注册或登录。</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="223"/>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="224"/>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="225"/>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameAccount.cpp" line="239"/>
        <source>Network timeout.</source>
        <translation>网络超时。</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameSync.cpp" line="114"/>
        <source>Synchronizing with server...</source>
        <translation>正在与服务器同步...</translation>
    </message>
    <message>
        <location filename="../src/sync/mainframe/CMainFrameSync.cpp" line="471"/>
        <source>Synchronizing from server...</source>
        <translation>正在从服务器同步...</translation>
    </message>
</context>
<context>
    <name>CAccountSession</name>
    <message>
        <location filename="../src/sync/CAccountSession.cpp" line="45"/>
        <source>Logining...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <location filename="../src/sync/CAccountSession.cpp" line="48"/>
        <location filename="../src/sync/CAccountSession.cpp" line="66"/>
        <source>Login on server...</source>
        <translation>正在登录服务器...</translation>
    </message>
</context>
<context>
    <name>CSyncEngine</name>
    <message>
        <location filename="../src/sync/CSyncEngine.cpp" line="287"/>
        <source>The synchronisation was interrupted.</source>
        <translation>同步已中断。</translation>
    </message>
    <message>
        <location filename="../src/sync/CSyncEngine.cpp" line="347"/>
        <source>Synchronizing with server...</source>
        <translation>正在与服务器同步...</translation>
    </message>
    <message>
        <location filename="../src/sync/CSyncEngine.cpp" line="424"/>
        <source>%1 received, %2 sent, %3 removed, %4 conflicts</source>
        <translation>收到 %1，发送 %2，删除 %3，冲突 %4</translation>
    </message>
    <message>
        <location filename="../src/sync/CSyncEngine.cpp" line="582"/>
        <source>Network timeout.</source>
        <translation>网络超时。</translation>
    </message>
</context>
<context>
    <name>CNetworkManager</name>
    <message>
        <location filename="../src/sync/CNetworkManager.cpp" line="409"/>
        <source>Unknown action &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <location filename="../src/app/main.cpp" line="20"/>
        <source>Info</source>
        <translation>提示</translation>
    </message>
    <message>
        <location filename="../src/app/main.cpp" line="21"/>
        <source>Mirelo has run.</source>
        <translation>Mirelo 已在运行。</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="18"/>
        <source>January</source>
        <translation>一月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="18"/>
        <source>February</source>
        <translation>二月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="19"/>
        <source>March</source>
        <translation>三月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="19"/>
        <source>April</source>
        <translation>四月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="20"/>
        <source>May</source>
        <translation>五月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="20"/>
        <source>June</source>
        <translation>六月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="21"/>
        <source>July</source>
        <translation>七月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="21"/>
        <source>August</source>
        <translation>八月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="22"/>
        <source>September</source>
        <translation>九月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="22"/>
        <source>October</source>
        <translation>十月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="23"/>
        <source>November</source>
        <translation>十一月</translation>
    </message>
    <message>
        <location filename="../src/calendar/CDayWidget.cpp" line="23"/>
        <source>December</source>
        <translation>十二月</translation>
    </message>
</context>
</TS>
