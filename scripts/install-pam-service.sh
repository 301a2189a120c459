#!/usr/bin/env bash
# Placeholder until the PAM service file is installed here.
exit 0
