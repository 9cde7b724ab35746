<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <source>Do you want to delete the selected note item?</source>
        <translation>要删除选中的记事吗？</translation>
    </message>
    <message>
        <source>Logining...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <source>Login on server...</source>
        <translation>正在登录服务器...</translation>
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
        <source>Network timeout.</source>
        <translation>网络超时。</translation>
    </message>
    <message>
        <source>Synchronizing with server...</source>
        <translation>正在与服务器同步...</translation>
    </message>
    <message>
        <source>Synchronizing from server...</source>
        <translation>正在从服务器同步...</translation>
    </message>
</context>
<context>
    <name>CMoreNotesWidget</name>
    <message>
        <source>Show all notes of this day in the find pane</source>
        <translation>在查找窗格中列出这一天的所有笔记</translation>
    </message>
    <message numerus="yes">
        <source>+%n more</source>
        <translation>
            <numerusform>还有 %n 条</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CNetworkManager</name>
    <message>
        <source>Unknown action &quot;%1&quot;</source>
        <translation>未知操作 &quot;%1&quot;</translation>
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
