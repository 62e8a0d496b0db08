export * from './fake-native'
