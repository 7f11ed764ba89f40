#!/bin/sh
# Starts the Orvex Sample Server.
SAMPLE_HOME=$(cd "$(dirname "$0")/.." && pwd)
JAVA_OPTS="-Xms256m -Xmx512m"
CLASSPATH="$SAMPLE_HOME/lib/*"

echo "Starting Orvex Sample Server from $SAMPLE_HOME"
echo "java $JAVA_OPTS -cp $CLASSPATH com.orvex.sample.Server"
