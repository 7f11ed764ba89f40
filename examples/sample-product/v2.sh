# Release 2 (update 0001): longer connection timeouts, a new cache configuration, more memory
# for the server, a rebuilt core library.
replace_line conf/server.xml '            connectionTimeout="20000"' '            connectionTimeout="30000"'
replace_line bin/sample-server.sh 'JAVA_OPTS="-Xms256m -Xmx512m"' 'JAVA_OPTS="-Xms256m -Xmx1g"'
cat >conf/cache.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!-- Caches of the Orvex Sample Server. -->
<Caches>
  <Cache name="sessions" maxEntries="10000" expiry="1800"/>
  <Cache name="pages" maxEntries="500" expiry="300"/>
</Caches>
XML
replace_line lib/core-2.3.jar/META-INF/MANIFEST.MF 'Implementation-Build: 230' 'Implementation-Build: 231'
replace_line lib/core-2.3.jar/com/orvex/sample/core/core.properties 'core.build=230' 'core.build=231'
