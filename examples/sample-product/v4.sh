# Release 4 (update 0003): a larger database pool by default, and metrics.
replace_line conf/app.properties '# Connections in the pool.' '# Connections in the pool; 25 suits most installations.'
replace_line conf/app.properties 'db.pool.size=10' 'db.pool.size=25'
cat >conf/metrics.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!-- Metrics of the Orvex Sample Server. -->
<Metrics enabled="true" interval="60">
  <Reporter type="log" file="logs/metrics.log"/>
</Metrics>
XML
