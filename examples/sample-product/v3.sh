# Release 3 (update 0002): library x moves to 1.1, the legacy settings go, the web console
# keeps sessions longer and greets differently, the default theme follows the system.
mv lib/x-1.0.jar lib/x-1.1.jar
replace_line lib/x-1.1.jar/META-INF/MANIFEST.MF 'Implementation-Version: 1.0' 'Implementation-Version: 1.1'
replace_line lib/x-1.1.jar/com/orvex/x/x.properties 'x.version=1.0' 'x.version=1.1'
rm conf/legacy.properties
replace_line webapps/console.war/WEB-INF/web.xml '    <session-timeout>30</session-timeout>' '    <session-timeout>60</session-timeout>'
replace_line webapps/console.war/index.html '  <p>The server is running.</p>' '  <p>The server is running. Sign in to manage it.</p>'
replace_line conf/app.properties 'app.theme=light' 'app.theme=auto'
