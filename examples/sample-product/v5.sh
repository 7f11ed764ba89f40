# Release 5 (update 0004): more and compressed log files, compressed access logs, a metrics
# library.
replace_line conf/logging.properties 'file.count=5' 'file.count=10'
insert_after conf/logging.properties 'file.count=10' 'file.compress=true'
replace_line conf/server.xml '  <AccessLog directory="logs" prefix="access" suffix=".log" rotate="daily"/>' \
  '  <AccessLog directory="logs" prefix="access" suffix=".log" rotate="daily" compress="true"/>'
mkdir -p lib/metrics-1.0.jar/META-INF lib/metrics-1.0.jar/com/orvex/metrics
printf 'Manifest-Version: 1.0\nImplementation-Title: orvex-metrics\nImplementation-Version: 1.0\n' \
  >lib/metrics-1.0.jar/META-INF/MANIFEST.MF
printf 'metrics.version=1.0\n' >lib/metrics-1.0.jar/com/orvex/metrics/metrics.properties
