# Shortcuts for the scripts; the README's commands work without make.
.PHONY: build run test bench clean
build:
	bash scripts/build.sh
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
bench:
	bash bench/run-benchmarks.sh
clean:
	rm -rf build
